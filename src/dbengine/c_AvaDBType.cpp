/*
 * Translates between database kinds, their key letters, names and descriptions, and between path
 * letters and folders. A database type object carries a letter or a kind and derives the other
 * from kAvaDBFileTypTable when asked; a path type object carries only a letter, and its folder is
 * worked out on each call. Unknown letters and kinds without a name surface as exceptions when a
 * text or folder is requested, not when the object is created.
 */
#include "c_AvaDBType.h"

#include <array>

#include "Exception.h"
#include "FixedNames.h"
#include "QUtils_Files.h"
#include "QVars.h"
#include "c_MachineConfig.h"
#include "c_SystemInfo.h"

namespace kw {

namespace {

// In the order of TAvaDBFileTyp; texts as the system shows them.
constexpr std::array<TAvaDBFileTypInfo, 21> kAvaDBFileTypTable{{
    {TAvaDBFileTyp::dfNONE, ' ', nullptr, nullptr},
    {TAvaDBFileTyp::dfLV, 'A', "DB_LV", "LV Tabellen"},
    {TAvaDBFileTyp::dfKat, 'B', "DB_Kat", "Katalog Tabellen"},
    {TAvaDBFileTyp::dfTexte, 'C', "DB_Texte", "Text Tabellen"},
    {TAvaDBFileTyp::dfTovan, 'D', "DB_Tovan", "TOVAN Tabellen"},
    {TAvaDBFileTyp::dfLvEx, 'M', "DB_LvEx", "Zusätzliche LV Tabellen"},
    {TAvaDBFileTyp::dfRv, 'N', "DB_Rv", "Rechnungsverwaltung Tabellen"},
    {TAvaDBFileTyp::dfKR, 'R', "DB_KR", "Kalkulations Repräsentanten Tabellen"},
    {TAvaDBFileTyp::dfKP, 'K', "DB_KP", "Kalkulations Projekt Tabellen"},
    {TAvaDBFileTyp::dfAnsatz, 'H', "DB_Ansatz", "Berechnungs-Ansatz Tabellen"},
    {TAvaDBFileTyp::dfQOffice, 'U', "DB_QOffice", "Adressverwaltungs Tabellen"},
    {TAvaDBFileTyp::dfStamm, 'E', "DB_Stamm", "Allgemeien Stammdaten Tabellen"},
    {TAvaDBFileTyp::dfGlobData, 'L', "DB_GlobData", "DB übergreifende Tabellen"},
    {TAvaDBFileTyp::dfPR, ' ', nullptr, nullptr},
    {TAvaDBFileTyp::dfUP, 'S', "DB_UP", "Kalkulation Unterpositionen Tabellen"},
    {TAvaDBFileTyp::dfUserFelder, 'X', "DB_UserFelder", "Userfelder Werte Tabellen"},
    {TAvaDBFileTyp::dfUserFelderDef, 'Y', "DB_UserFelderDef", "Userfelder Definitions Tabellen"},
    {TAvaDBFileTyp::dfQProjekt, 'W', "DB_QProjekt", "Projektverwaltung Tabellen"},
    {TAvaDBFileTyp::dfContro, 'I', "DB_Contro", "Rechetverwaltung Tabellen"},
    {TAvaDBFileTyp::dfStruct, 'F', "DB_Struct", "Strukturverwaltung Tabellen HALDER"},
    {TAvaDBFileTyp::dfQPR, 'T', "DB_QPR", "Preisverwaltung Tabellen"},
}};

constexpr bool TableInKindOrder() {
    for (std::size_t i = 0; i < kAvaDBFileTypTable.size(); ++i)
        if (static_cast<std::size_t>(kAvaDBFileTypTable[i].Typ) != i) return false;
    return true;
}
// AvaDBFileTypInfo indexes the table by enum value without searching, so a misplaced line would
// silently give a kind another one's letter and name.
static_assert(TableInKindOrder(), "one line per kind, in the order of TAvaDBFileTyp");

// The line of a kind that has a letter; raises for dfNONE and dfPR.
const TAvaDBFileTypInfo& LetteredInfo(TAvaDBFileTyp ATyp) {
    // A value beyond the table arrives here as the dfNONE line, whose null DBName makes it raise
    // too.
    const TAvaDBFileTypInfo& info = AvaDBFileTypInfo(ATyp);
    if (info.DBName == nullptr) throw Exception(kIllegalDbFileTypeKeyText);
    return info;
}

constexpr const char* kSystemSubFolderName = "SYS";

TMachineConfig& Machine() { return *SystemInfo()->FSyskonMachine(); }

// The Y folder: the system folder's "SYS" (the spelling on disk reused), with delimiter.
std::string SystemSysFolder() {
    const std::string system = AddBackslash(Machine().SystemDirectory());
    // An empty system folder skips the lookup on disk and yields the bare SYS with its delimiter,
    // a relative path.
    const std::string sys = system.empty() ? std::string(kSystemSubFolderName)
                                           : ResolveFixedName(system, kSystemSubFolderName);
    return AddBackslash(sys);
}

// Folder is a function rather than a stored text, so the machine configuration is read when a path
// is asked for, not during static initialisation.
struct TPathKindInfo {
    char Key;
    std::string (*Folder)();
    const char* Description;
};

// Folders "with delimiter" get one unless they are empty.
const TPathKindInfo kPathKinds[] = {
    {'B', [] { return BlockDataDirectory().ansi().ToUtf8(); }, "GetClipBlockDirectory"},
    {'C', [] { return UserTempDirectory().ansi().ToUtf8(); }, "GetClipDirectory"},
    {'F', [] { return AddBackslash(Machine().FormularDirectory()); }, "Formulardirectory"},
    {'K', [] { return AddBackslash(Machine().KatalogDirectory()); }, "KatalogDirectory"},
    {'O', [] { return AddBackslash(Machine().ObjektDirectory()); }, "ObjektDirectory"},
    {'S', [] { return AddBackslash(Machine().SystemDirectory()); }, "SystemDirectory"},
    {'U', [] { return AddBackslash(Machine().StammDatenDirectory()); }, "StammdatenDirectory"},
    {'Y', SystemSysFolder, "SystemDirectory plus SYS"},
};

// The match is exact, so a lower-case letter raises like an unknown one.
const TPathKindInfo& PathKindOf(char AKey) {
    for (const TPathKindInfo& info : kPathKinds)
        if (info.Key == AKey) return info;
    throw Exception(kIllegalPathTypeKeyText);
}

}  // namespace

const TAvaDBFileTypInfo& AvaDBFileTypInfo(TAvaDBFileTyp ATyp) {
    const auto i = static_cast<std::size_t>(ATyp);
    return kAvaDBFileTypTable[i < kAvaDBFileTypTable.size() ? i : 0];
}

TAvaDBFileTyp AvaDBFileTypOfKey(char AKey) {
    // Lines without a name are skipped because their blank Key is a placeholder; a blank aKey
    // therefore gives dfNONE and never dfPR.
    for (const TAvaDBFileTypInfo& info : kAvaDBFileTypTable)
        if (info.DBName != nullptr && info.Key == AKey) return info.Typ;
    return TAvaDBFileTyp::dfNONE;
}

TAvaDBFileTyp TAvaDBTypeBase::DBFileTyp() {
    // An explicit kind wins over the letter; the letter is looked up only while the kind is
    // dfNONE.
    return FTyp != TAvaDBFileTyp::dfNONE ? FTyp : AvaDBFileTypOfKey(FKey);
}

char TAvaDBTypeBase::Key() {
    // A letter that was set is returned unchecked, even when no kind has it; DBName and
    // Description would raise for such an object. With a blank letter the kind supplies it: dfKat
    // gives 'B'.
    if (FKey != ' ') return FKey;
    return LetteredInfo(DBFileTyp()).Key;
}

// For dfLV, Key gives 'A' and the result is ".QA".
std::string TAvaDBTypeBase::DBExtentionBase() { return std::string(".Q") + Key(); }
std::string TAvaDBTypeBase::DBName() { return LetteredInfo(DBFileTyp()).DBName; }
std::string TAvaDBTypeBase::Description() { return LetteredInfo(DBFileTyp()).Description; }

ComPtr<IAvaDBType> CoAvaDBType::Create(char aKey) {
    // Leaves the kind at dfNONE so that DBFileTyp derives it from the letter.
    return ComPtr<IAvaDBType>(new TAvaDBTypeBase(aKey, TAvaDBFileTyp::dfNONE));
}

ComPtr<IAvaDBType> CoAvaDBType::Create(TAvaDBFileTyp aTyp) {
    // The blank letter is the mark by which Key knows to take it from the kind.
    return ComPtr<IAvaDBType>(new TAvaDBTypeBase(' ', aTyp));
}

std::string TAvaPathTypeBase::Path() { return PathKindOf(FKey).Folder(); }
std::string TAvaPathTypeBase::Description() { return PathKindOf(FKey).Description; }

void TAvaPathTypeBase::Assign(const ComPtr<IAvaPathType>& Source) {
    // A nil Source leaves the present key unchanged. The key is copied without a check, so an
    // unknown one raises only in Path or Description.
    if (Source) FKey = Source->Key();
}

ComPtr<IAvaPathType> CoAvaPathType::Create(char aKey) { return ComPtr<IAvaPathType>(new TAvaPathTypeBase(aKey)); }

}  // namespace kw
