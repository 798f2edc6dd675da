/*
 * Lookups between internal and external catalogue types, and between component indexes, walk a
 * cached entry list and fall back to a fixed answer when nothing matches. GetMaps creates that
 * list on first use and calls LoadMaps, which leaves it empty here, so the fallbacks apply until
 * entries are put in through the returned reference. GetCtlgDefinitionData bypasses the list and
 * reads the folder's table instead. A change of folder drops list and table wrapper, a change of
 * bill or language the list alone. TValueMapper makes both mappings on demand and passes later
 * changes of folder and bill on to those already made.
 */
#include "c_ValueMapper.h"

#include <algorithm>
#include <cstring>

#include "GlobalDatabases.h"
#include "KWdebug.h"
#include "QUtils_Files.h"
#include "SamePath.h"
#include "SameText.h"
#include "gaeb/c_CtlgDefinition.h"
#include "std_db.h"
#include "std_tb.h"
#include "texts/tb_Texte.h"

namespace kw {
namespace {

// The fields of a catalogue-mapping record the lookup relies on.
constexpr std::size_t kCtlgMappingColumnOffset = 56;
// The 4-byte id follows the one-byte column directly and ends at byte 61, inside the 64-byte
// minimum record.
constexpr std::size_t kCtlgMappingDefinitionOffset = 57;
// The largest record of the catalogue-mapping table.
constexpr std::size_t kCtlgMappingMaxRecLen = 64;

// The one walk of every entry lookup: the answer of the first entry that offers I and matches,
// else ANoMatch.
template <class I, class R, class Match, class Answer>
R FindEntry(TMapEntries& AEntries, Match AMatch, Answer AAnswer, R ANoMatch)
{
    for (const ComPtr<IInterface>& entry : AEntries) {
        const ComPtr<I> item = entry ? entry.As<I>() : nullptr;
        if (item && AMatch(*item)) return AAnswer(*item);
    }
    return ANoMatch;
}

TStdDb* TemplateOf(TGlobalDbSlot ASlot)
{
    IStdDB* db = GlobalDb(ASlot);
    return db ? db->GetAsObject() : nullptr;
}

}  // namespace

const TLblUpCompLabel kLblUpCompLabels[6] = {
    {"Löhne", 2}, {"Stoffe", 3}, {"Geräte", 4}, {"Sonstige", 5}, {"Nachunternehmer", 5}, {"", 6},
};

// --- TCommonMapping ------------------------------------------------------------------------------

void TCommonMapping::SetPath(const std::string& Value)
{
    if (SamePath(Value, FPath)) return;
    FPath = Value;
    // Wrapper and entries both belong to the old folder, so neither may outlive the change.
    Reset();
}

void TCommonMapping::Reset()
{
    FTable = nullptr;
    // The list object itself is destroyed, so a reference taken earlier from GetMaps must not be
    // used afterwards.
    FMaps.reset();
}

TMapEntries& TCommonMapping::GetMaps()
{
    // The list must exist before LoadMaps runs, because Entries dereferences it. An empty list
    // still counts as loaded, so LoadMaps is not repeated until the list is dropped.
    if (!FMaps) {
        FMaps = std::make_unique<TMapEntries>();
        LoadMaps();
    }
    return *FMaps;
}

ComPtr<IStdTbWrapper> TCommonMapping::TableOf(TStdDb* ATemplate, char ALetter)
{
    KW_ASSERT(!FPath.empty(), "path not assigned");
    // Going on would open (or create) a database in the process's working folder.
    if (FPath.empty()) return nullptr;
    // ATemplate and ALetter matter only when the wrapper is made; later calls get the same wrapper
    // until Reset.
    if (!FTable) FTable = CoStdTbWrapper::Create(AddBackslash(FPath), ATemplate, ALetter);
    return FTable;
}

// --- TCtlgMapping --------------------------------------------------------------------------------

ComPtr<IStdTbWrapper> TCtlgMapping::GetTable()
{
    return TableOf(TemplateOf(TGlobalDbSlot::GlobalDbCtlgMapping), kCtlgMappingLetter);
}

// Relies on GetMaps having created the list.
bool TCtlgMapping::LoadMaps()
{
    Entries().clear();
    return !Entries().empty();
}

bool TCtlgMapping::GetCtlgDefinitionData(TIntCtlgColumnType ACtlgColumn, TCtlgDefinitionData& Data)
{
    const ComPtr<IStdTbWrapper> table = GetTable();
    if (!table) return false;
    // The buffer never shrinks below 64 bytes: a reported length of 100 gives 100, while 40 or -1
    // leaves 64. Clamping to 0 before the cast keeps a negative length from turning into a huge
    // size.
    std::vector<std::uint8_t> record(kCtlgMappingMaxRecLen);
    // A table of the embedding's may keep a longer record than the one described.
    if (const ComPtr<IStdDB> db = table->Db())
        record.resize(std::max(record.size(), static_cast<std::size_t>(std::max(db->GetDbRecLen(), 0))));
    table->InitRec(record.data());
    // Set after InitRec so that the initialisation cannot overwrite the search value.
    record[kCtlgMappingColumnOffset] = static_cast<std::uint8_t>(ACtlgColumn);
    string255 filterKey{};
    // The record buffer supplies the column to search for and is then read for the id of the row
    // found. An empty key means no row, and Data stays as it was.
    const string255 key = table->GetFirstKey(record.data(), '1', static_cast<char>('3' | kStdTbFromRecord), filterKey, true);
    if (key.empty()) return false;
    le<std::int32_t> id;
    // Offset 57 is not aligned for a 4-byte integer, so the bytes are copied instead of read
    // through a pointer.
    std::memcpy(&id, record.data() + kCtlgMappingDefinitionOffset, sizeof id);
    // The qualified name reaches the free function; unqualified, the member of the same name would
    // hide it.
    return ::kw::GetCtlgDefinitionData(id.get(), Data);
}

TExtCtlgType TCtlgMapping::GetExtCtlgForIntCtlg(TIntCtlgColumnType AIntType)
{
    return FindEntry<ICtlgMapItem>(
        GetMaps(), [&](ICtlgMapItem& e) { return e.IntType() == AIntType; },
        [](ICtlgMapItem& e) { return e.ExtType(); }, TExtCtlgType::ectUnused);
}

TIntCtlgColumnType TCtlgMapping::GetIntCtlgForExtCtlg(TExtCtlgType AExtType, std::string_view AExtCaption)
{
    // An empty caption makes the type alone decide, so the first entry of that type answers.
    return FindEntry<ICtlgMapItem>(
        GetMaps(), [&](ICtlgMapItem& e) { return e.ExtType() == AExtType && (AExtCaption.empty() || e.Caption() == AExtCaption); },
        [](ICtlgMapItem& e) { return e.IntType(); }, TIntCtlgColumnType::ictUnused);
}

std::int32_t TCtlgMapping::GetMappedIntCtlgType(std::int32_t AExtCtlgType)
{
    // Higher bits are ignored: 258 (0x102) is compared as 2.
    const auto ext = static_cast<TExtCtlgType>(static_cast<std::uint8_t>(AExtCtlgType & 0xFF));
    return FindEntry<ICtlgMapItem>(
        GetMaps(), [&](ICtlgMapItem& e) { return e.ExtType() == ext; },
        [](ICtlgMapItem& e) { return static_cast<std::int32_t>(e.IntType()); }, std::int32_t{0});
}

std::string TCtlgMapping::GetCtlgCaption(TIntCtlgColumnType ACtlgColumn)
{
    return FindEntry<ICtlgMapItem>(
        GetMaps(), [&](ICtlgMapItem& e) { return e.IntType() == ACtlgColumn; },
        [](ICtlgMapItem& e) { return e.Caption(); }, std::string());
}

// --- TUpCompMapping ------------------------------------------------------------------------------

ComPtr<IStdTbWrapper> TUpCompMapping::GetTable()
{
    return TableOf(TemplateOf(TGlobalDbSlot::GlobalDbTexte), kTbTexteLetter);
}

bool TUpCompMapping::LoadMaps()
{
    Entries().clear();
    return !Entries().empty();
}

void TUpCompMapping::SetLvId(std::int32_t Value)
{
    if (Value == FLvId) return;
    FLvId = Value;
    // The table wrapper depends on the folder alone and can stay.
    ReleaseMaps();
}

void TUpCompMapping::SetLanguage(std::int32_t Value)
{
    if (Value == FLanguage) return;
    FLanguage = Value;
    ReleaseMaps();
}

std::string TUpCompMapping::GetCaptionForIntIndex(std::int32_t AIndex)
{
    return FindEntry<IUpCompMapItem>(
        GetMaps(), [&](IUpCompMapItem& e) { return e.IntIndex() == AIndex; },
        [](IUpCompMapItem& e) { return e.Caption(); }, std::string());
}

std::int32_t TUpCompMapping::GetExtIndexForIntIndex(std::int32_t AIndex)
{
    // Without a match the index comes back unchanged, so 4 gives 4, and a caller cannot tell this
    // from an entry that maps 4 to 4.
    return FindEntry<IUpCompMapItem>(
        GetMaps(), [&](IUpCompMapItem& e) { return e.IntIndex() == AIndex; },
        [](IUpCompMapItem& e) { return e.ExtIndex(); }, AIndex);
}

std::int32_t TUpCompMapping::GetIntIndexForExtIndex(std::int32_t AIndex)
{
    return FindEntry<IUpCompMapItem>(
        GetMaps(), [&](IUpCompMapItem& e) { return e.ExtIndex() == AIndex; },
        [](IUpCompMapItem& e) { return e.IntIndex(); }, AIndex);
}

std::int32_t TUpCompMapping::GetIntIndexForLblUpCompCaption(std::string_view) { return -1; }
std::int32_t TUpCompMapping::GetIntIndexForLblUpCompType(TLblUpCompType) { return -1; }

TLblUpCompType TUpCompMapping::GetLblUpCompTypeForDBD(std::string_view AText)
{
    // "STOFFE" gives 3, but "LÖHNE" gives 6, because the capital umlaut does not equal the small
    // one in the table.
    for (const TLblUpCompLabel& label : kLblUpCompLabels)
        if (SameText(label.Text, AText)) return label.Type;
    return 6;
}

// --- TValueMapper --------------------------------------------------------------------------------

TValueMapper::~TValueMapper()
{
    // Explicit resets fix the order whatever the order of the member declarations, and this
    // object's own fields still exist while the mappings go.
    FCtlgMapper.reset();
    FLblUpCompMapper.reset();
}

TCtlgMapping& TValueMapper::CtlgMapper()
{
    if (!FCtlgMapper) {
        FCtlgMapper = std::make_unique<TCtlgMapping>(this);
        FCtlgMapper->SetPath(FPath);
    }
    return *FCtlgMapper;
}

TUpCompMapping& TValueMapper::UpCompMapper()
{
    // The new mapping takes the current folder and bill here, which covers changes made before it
    // existed. The language is not handed on and stays -1 until a caller sets it.
    if (!FLblUpCompMapper) {
        FLblUpCompMapper = std::make_unique<TUpCompMapping>(this);
        FLblUpCompMapper->SetPath(FPath);
        FLblUpCompMapper->SetLvId(FLvID);
    }
    return *FLblUpCompMapper;
}

void TValueMapper::SetPath(const std::string& Value)
{
    if (SamePath(Value, FPath)) return;
    FPath = Value;
    // A mapping not made yet needs no call, since it picks up FPath when it is created.
    if (FLblUpCompMapper) FLblUpCompMapper->SetPath(Value);
    if (FCtlgMapper) FCtlgMapper->SetPath(Value);
}

void TValueMapper::SetLvID(std::int32_t Value)
{
    if (Value == FLvID) return;
    FLvID = Value;
    // The catalogue mapping does not depend on the bill and is not told.
    if (FLblUpCompMapper) FLblUpCompMapper->SetLvId(Value);
}

std::unique_ptr<TProjectValueMapper> CreateProjectValueMapper(TProjectDataImpl& AOwner, const std::string& APath)
{
    // The mapper keeps a plain pointer to AOwner, so the project object must outlive any use of
    // it.
    auto mapper = std::make_unique<TValueMapper>(&AOwner);
    mapper->SetPath(APath);
    return mapper;
}

void ValueMapperInitialization() noexcept { SetValueMapperFactory(CreateProjectValueMapper); }
void ValueMapperFinalization() noexcept { SetValueMapperFactory(nullptr); }

}  // namespace kw
