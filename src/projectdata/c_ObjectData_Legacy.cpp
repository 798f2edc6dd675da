// The settings files of old project folders: the main record OBJEKT.DAT and the extension record
// OBJEKTEX.DAT, read into the project settings by one copy table, and the backup step that
// decides before every load whether a left-over OBJEKT.bak belongs to the folder's ini. The
// files come from outside: every read is bounded by the record, nothing is trusted.
#include <cmath>
#include <cstring>
#include <istream>

#include "ConfigValues.h"
#include "ErrorClasses.h"
#include "Files.h"
#include "FixedNames.h"
#include "Format.h"
#include "PathText.h"
#include "QUtils.h"
#include "QUtils_Files.h"
#include "QUtils_IniFiles.h"
#include "QUtils_Modul.h"
#include "RecordLayout.h"
#include "SameText.h"
#include "SysErrorMessage.h"
#include "TextCodec.h"
#include "c_ObjectData.h"

namespace kw {

// ---- record layouts -----------------------------------------------------------------------

// clang-format off
#define KW_OLDOBJEKT_FIELDS(F) \
    F(0, Reserve1, 0, 0, ByteArray<7>) \
    F(7, Description, "", 0, ShortString<59>) \
    F(67, Auftraggeber, "", 0, ShortString<65>) \
    F(133, Brutto, 0, 0, ByteBool) \
    F(134, Reserve2, 0, 0, ByteArray<50>) \
    F(184, AktuelleKostenAusLVs, 0.0, 0, le<double>) \
    F(192, BGF, 0.0, 0, le<double>) \
    F(200, BRI, 0.0, 0, le<double>) \
    F(208, Identifier, "", 0, ShortString<20>) \
    F(229, PjTyp, 0, 0, le<std::uint16_t>) \
    F(231, bUseAliasList, 0, 0, ByteBool) \
    F(232, UseLongKT, 0, 0, std::uint8_t) \
    F(233, CadInterface, 0, 0, std::uint8_t) \
    F(234, REBVersion, 0, 0, le<std::int16_t>) \
    F(236, Ausgelagert, 0, 0, ByteBool) \
    F(237, ReadOnly, 0, 0, ByteBool) \
    F(238, CadVersion, 0, 0, std::uint8_t) \
    F(239, REBAutoIstGleich, 0, 0, ByteBool) \
    F(240, GBBVersion, 0, 0, std::uint8_t) \
    F(241, Reserve3, 0, 0, ByteArray<13>) \
    F(254, KurzerProjectAbsender, "", 0, ShortString<97>) \
    F(352, RundenWaehrung, 0, 0, ByteBool) \
    F(353, Reserve4, 0, 0, ByteArray<87>) \
    F(440, PrintOptionPB, 0, 0, std::array<ByteBool, 14>) \
    F(454, Reserve5, 0, 0, ByteArray<18>) \
    F(472, PrintOptionKE, 0, 0, std::array<ByteBool, 16>) \
    F(488, PrintOptionAV, 0, 0, std::array<ByteBool, 23>) \
    F(511, Reserve6, 0, 0, ByteArray<25>) \
    F(536, Runden, 0, 0, ByteBool) \
    F(537, Reserve7, 0, 0, ByteArray<1>) \
    F(538, REBAdressenDrucken, 0, 0, ByteBool) \
    F(539, WBbezeichnungDrucken, 0, 0, ByteBool) \
    F(540, GAEBKonform, 0, 0, ByteBool) \
    F(541, Reserve8, 0, 0, ByteArray<83>) \
    F(624, Mwst, 0.0, 0, le<double>) \
    F(632, Reserve9, 0, 0, ByteArray<34>) \
    F(666, Baukostenindex, 0.0, 0, le<double>) \
    F(674, Version, 0, 0, std::uint8_t) \
    F(675, Reserve10, 0, 0, ByteArray<9>) \
    F(684, OeNormKonform, 0, 0, ByteBool) \
    F(685, MultiUserAccess, 0, 0, ByteBool) \
    F(686, Waehrung, "", 0, ShortString<13>) \
    F(700, ID, 0, 0, le<std::int32_t>) \
    F(704, ProjectDruckLogo, 0, 0, le<std::int32_t>)
// The list has no gaps: each offset is the previous offset plus the previous width, and a text
// takes its capacity plus one length byte. Description at 7 with ShortString<59> takes 60 bytes,
// so Auftraggeber starts at 67. The Reserve fields must stay, since they carry the offsets across
// bytes the reader does not use.
KW_RECORD(t_OldObjekt, kOldObjektSize, KW_OLDOBJEKT_FIELDS);

// The same rules as for the main record: offsets count from the first byte, many are odd, and a
// changed width shifts whatever follows it.
#define KW_OLDOBJEKTEX_FIELDS(F) \
    F(0, BasisWaehrung, 0, 0, le<std::uint16_t>) \
    F(2, AnzeigeWaehrung, 0, 0, le<std::uint16_t>) \
    F(4, Waehrungsfaktor, 0.0, 0, le<double>) \
    F(12, WaehrungsGenauigkeit, 0, 0, std::uint8_t) \
    F(13, BeschreibungsOffset, 0, 0, le<std::int32_t>) \
    F(17, LageGrundbuch, "", 0, ShortString<80>) \
    F(98, LageBand, 0, 0, le<std::int16_t>) \
    F(100, LageBlatt, 0, 0, le<std::int16_t>) \
    F(102, LageLNr, 0, 0, le<std::int16_t>) \
    F(104, LageFlur, 0, 0, le<std::int16_t>) \
    F(106, LageFlurStueck, "", 0, ShortString<80>) \
    F(187, LageBezeichnung, "", 0, ShortString<80>) \
    F(268, LageFlaeche, 0.0, 0, le<double>) \
    F(276, LktFormat, "", 0, ShortString<30>) \
    F(307, BTFormat, "", 0, ShortString<30>) \
    F(338, OZFormat, "", 0, ShortString<30>) \
    F(369, xLktSchrittweite, 0, 0, le<std::int16_t>) \
    F(371, xBTSchrittweite, 0, 0, le<std::int16_t>) \
    F(373, xOZSchrittweite, 0, 0, le<std::int16_t>) \
    F(375, goREB, 0, 0, ByteBool) \
    F(376, useKatCode, 0, 0, ByteBool) \
    F(377, useKatOZ, 0, 0, ByteBool) \
    F(378, IdAdrAuftraggeber, 0, 0, le<std::int32_t>) \
    F(382, IdAdrProjekt, 0, 0, le<std::int32_t>) \
    F(386, AutoCalc, 0, 0, ByteBool) \
    F(387, StammProjektDirectory, "", 0, ShortString<253>) \
    F(641, KzAdrAuftraggeber, 0, 0, le<std::uint16_t>) \
    F(643, KzAdrProjekt, 0, 0, le<std::uint16_t>) \
    F(645, KatalogDirectory, "", 0, ShortString<251>) \
    F(897, TovanMengenRunden, 0, 0, ByteBool) \
    F(898, AlleCadVariableEinsetzen, 0, 0, ByteBool) \
    F(899, NurProjektVariable, 0, 0, ByteBool) \
    F(900, AdvancedCalculation, 0, 0, ByteBool) \
    F(901, KatOZFormat, "", 0, ShortString<30>) \
    F(932, LktSchrittweiteGT, 0, 0, std::array<le<std::int16_t>, 10>) \
    F(952, BTSchrittweiteGT, 0, 0, std::array<le<std::int16_t>, 10>) \
    F(972, OZSchrittweiteGT, 0, 0, std::array<le<std::int16_t>, 10>) \
    F(992, KatOZSchrittweiteGT, 0, 0, std::array<le<std::int16_t>, 10>) \
    F(1012, LktAutoNumGT, 0, 0, ByteArray<10>) \
    F(1022, BTAutoNumGT, 0, 0, ByteArray<10>) \
    F(1032, OZAutoNumGT, 0, 0, ByteArray<10>) \
    F(1042, KatOZAutoNumGT, 0, 0, ByteArray<10>) \
    F(1052, Sprache, 0, 0, le<std::int16_t>) \
    F(1054, GBBDeckungsbeitragProz, 0.0, 0, le<double>) \
    F(1062, IdWaehrung, 0, 0, le<std::int16_t>) \
    F(1064, Baustelle, "", 0, ShortString<80>) \
    F(1145, Statiker, "", 0, ShortString<80>) \
    F(1226, Fachingenieur, "", 0, ShortString<80>) \
    F(1307, SecondSprache, 0, 0, le<std::int16_t>) \
    F(1309, Phasenbezeichnung, "", 0, ShortString<80>) \
    F(1390, Amounts, 0, 0, std::array<t_WaeBetrag, 12>) \
    F(1510, BGF, 0.0, 0, le<double>) \
    F(1518, BRI, 0.0, 0, le<double>) \
    F(1526, LktGTFormular, 0, 0, ByteArray<40>) \
    F(1566, LktGTFormularAuto, 0, 0, ByteArray<10>) \
    F(1576, PhaseDate, 0, 0, le<std::int32_t>) \
    F(1580, PhaseTime, 0, 0, le<std::int32_t>) \
    F(1584, QuickCalc, 0, 0, ByteBool) \
    F(1585, LastProgramVersion, "", 0, ShortString<12>)
// The last field starts at 1585 and takes 13 bytes, so the list ends at 1598. Some fields, such as
// BasisWaehrung, KatOZFormat and PhaseDate, have no row in the copy table. They are not loaded but
// still hold their place in the layout.
KW_RECORD(t_OldObjektEx, kOldObjektExSize, KW_OLDOBJEKTEX_FIELDS);
// clang-format on

// ---- the copy table -----------------------------------------------------------------------

enum class TLegacyKind : uint8_t {
    Text,           // ShortString -> UTF-8 text (a length byte beyond the capacity is cut there)
    Flag,           // byte -> bool, any non-zero byte is True
    Byte,           // byte -> uint8_t
    SmallInt,       // 16-bit signed -> int32_t
    SmallInt16,     // 16-bit signed -> int16_t
    Integer,        // 32-bit signed -> int32_t
    Double,         // double as it is
    Rounded,        // double through ModulRoundFloat with kLegacyRoundPrecision
    PjTyp,          // 16-bit character -> char
    CadInterface,   // byte, taken only when it names an interface
    CadVersion,     // byte, taken only when it names a version
    GaebCompliant,  // flag: gf90 when set, else gfXML320
    // Three kinds instead of one, because the flags of each go into a different struct through its
    // own order table.
    PrintPB, PrintKE, PrintAV,  // the print flags in their stored order
    StepList,       // 10 x 16-bit signed -> TLevelIntList
    ByteList,       // 10 bytes as they are -> TLevelByteList
    // The row's target names only the first amount; Apply addresses the twelve members itself.
    Amounts,        // 12 x (double, 16-bit currency) -> the twelve amounts
    Folder,         // text made relative to the project root and expanded again
};

// Where a field of a legacy record lies, taken from the record's field list.
struct TLegacyPlace {
    // Counted in bytes from the start of the record.
    uint32_t Offset;
    // The whole field in bytes, for a text with its length byte. Apply looks at it for Text and
    // Folder only; the other kinds imply their own size.
    uint32_t Width;
};

// One field of a legacy record: where it lies, how it is read, which setting it goes to, and
// how many bytes the reader must have got for it to count.
struct TLegacyField {
    TLegacyPlace At;
    // Must match the real type of the member behind Target. The compiler cannot check this,
    // because the pointer passes through void*.
    TLegacyKind Kind;
    // Gives the address of the member inside the settings object it is handed, so one constant
    // table serves any instance.
    void* (*Target)(TProjectDataImpl&);
    // Compared with the number of bytes read, not with the end of this field, so the fields of one
    // group are taken or left together.
    size_t Threshold;
};

namespace {

// The rounding the legacy doubles pass through before they are stored.
constexpr double kLegacyRoundPrecision = 1e-13;
// The bytes of OBJEKT.DAT a reader must have got for each group of fields to count.
constexpr size_t kOldObjektHeadBytes = 184;
// The offset of ProjectDruckLogo, the last field. A file that stops there still delivers the
// fields before it, up to ID in bytes 700 to 703.
constexpr size_t kOldObjektBodyBytes = 704;
// Currency ids that old records stored for currencies no longer known are replaced by this one.
constexpr int16_t kLegacyUnknownCurrency = 32766;
// The upper end of the ids that are kept as stored; the gap up to kLegacyUnknownCurrency is what
// gets replaced.
constexpr int16_t kLegacyLastKnownCurrency = 886;
// The backup that the conversion leaves, and the name it gets once it is known to belong.
constexpr char kProjectDataBackupName[] = "OBJEKT.bak";
// BeforeLoad does not look for this name, so a backup that has been set aside is not examined
// again at the next load.
constexpr char kProjectDataKeptBackupName[] = "OBJEKT.~dat";
// The longest project number a backup can carry.
constexpr size_t kBackupNumberMax = 20;

// The place of a named field; a name the record does not have stops the build.
template <class R>
consteval TLegacyPlace Place(const char* Name)
{
    // Evaluated wholly by the compiler, so the table rows hold finished numbers and no name is
    // looked up at run time.
    const auto fields = RecordFields<R>();
    const size_t at = FieldIndex(fields, Name);
    // FieldIndex answers the size of the list for an unknown name. Reaching a throw during
    // constant evaluation is a compile error, so this never becomes an exception in the running
    // program.
    if (at == fields.size()) throw "no such field";
    return TLegacyPlace{fields[at].Offset, fields[at].Width};
}

// Legacy print flags in their stored order.
constexpr bool TPrintOptionPB::* kPrintPBOrder[] = {
    &TPrintOptionPB::FormulardatenDrucken, &TPrintOptionPB::BaubeschreibungenDrucken,
    &TPrintOptionPB::ProtokolleDrucken, &TPrintOptionPB::LktVariableDrucken,
    &TPrintOptionPB::LktVarAnsaetzeDrucken, &TPrintOptionPB::TmBauteileDrucken, &TPrintOptionPB::TmBtLtxDrucken,
    &TPrintOptionPB::TmBtLtxFormatiertDrucken, &TPrintOptionPB::TmBtTlDrucken, &TPrintOptionPB::TmBtTlLtxDrucken,
    &TPrintOptionPB::TmBtTlLtxFormatiertDrucken, &TPrintOptionPB::TmBtTlAnsaetzeDrucken,
    &TPrintOptionPB::TmVariableDrucken, &TPrintOptionPB::TmVarAnsaetzeDrucken};
// The position in this list is the byte position in the stored field, so entries must not be
// sorted or inserted. PrintOptionKE starts at 472, so byte 475 is entry 3, NurBTsMitTMsDrucken.
constexpr bool TPrintOptionKE::* kPrintKEOrder[] = {
    &TPrintOptionKE::BauteileDrucken, &TPrintOptionKE::BtLtxDrucken, &TPrintOptionKE::BtLtxFormatiertDrucken,
    &TPrintOptionKE::NurBTsMitTMsDrucken, &TPrintOptionKE::BtTlDrucken, &TPrintOptionKE::BtTlLtxDrucken,
    &TPrintOptionKE::BtTlLtxFormatiertDrucken, &TPrintOptionKE::BtTlAnsaetzeDrucken,
    &TPrintOptionKE::BtVariableDrucken, &TPrintOptionKE::BtVarAnsaetzeDrucken, &TPrintOptionKE::TmLktDrucken,
    &TPrintOptionKE::TmBtTlDrucken, &TPrintOptionKE::TmBtTlLtxDrucken, &TPrintOptionKE::TmBtTlAnsaetzeDrucken,
    &TPrintOptionKE::TmVariableDrucken, &TPrintOptionKE::TmVarAnsaetzeDrucken};
// Again position is meaning: the field starts at 488, and its last byte, 510, is entry 22,
// OZvorHinweistexten.
constexpr bool TPrintOptionAV::* kPrintAVOrder[] = {
    &TPrintOptionAV::MatLohn, &TPrintOptionAV::Teilmengendruck, &TPrintOptionAV::Unterschriftdrucken,
    &TPrintOptionAV::LTextdrucken, &TPrintOptionAV::OZDrucken, &TPrintOptionAV::MatLohnDrucken,
    &TPrintOptionAV::StlbNrDrucken, &TPrintOptionAV::Preisedrucken, &TPrintOptionAV::Normalformat,
    &TPrintOptionAV::Kogrdruck, &TPrintOptionAV::KrtlwerteDrucken, &TPrintOptionAV::Hervorhebung,
    &TPrintOptionAV::KtextDrucken, &TPrintOptionAV::UnformatiertDrucken, &TPrintOptionAV::DruckeVortext,
    &TPrintOptionAV::DruckeMengen, &TPrintOptionAV::DruckeMengenermittlung, &TPrintOptionAV::LKTextDrucken,
    &TPrintOptionAV::FormFeedBG, &TPrintOptionAV::NurTitelsummen, &TPrintOptionAV::NurBieterAngaben,
    &TPrintOptionAV::VollstaendigeOZ, &TPrintOptionAV::OZvorHinweistexten};
// These are the array lengths in the record's field list. Apply loops over the order tables, so a
// longer table would read into the reserve bytes behind the flags, and a shorter one would drop
// flags.
static_assert(std::size(kPrintPBOrder) == 14 && std::size(kPrintKEOrder) == 16 && std::size(kPrintAVOrder) == 23);

// Copies the bytes instead of casting the pointer, because fields lie at odd offsets such as 229
// for PjTyp, where a direct access could be misaligned. T must be trivially copyable, and the
// caller must see to it that sizeof(T) bytes are there.
template <class T>
T Get(const uint8_t* Bytes)
{
    T v{};
    std::memcpy(&v, Bytes, sizeof v);
    return v;
}

// A length-prefixed text of capacity Width - 1 as UTF-8; a length byte beyond the capacity
// takes the whole field.
std::string TextAt(const uint8_t* Bytes, uint32_t Width)
{
    // With Width 60 the capacity is 59: a length byte of 12 gives 12 characters, 200 gives 59, and
    // 0 gives an empty text. The read therefore cannot leave the field.
    const size_t len = std::min<size_t>(Bytes[0], Width - 1);
    // The text begins behind the length byte. The result can be longer than the field, since one
    // Cp1252 byte may need up to three bytes in UTF-8.
    return Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(Bytes + 1), len));
}

// Keeps 0 to 886 as well as 32766 and 32767. Negative ids and 887 to 32765 become 32766, so -1 and
// 900 both end up as the unknown currency.
int16_t LegacyCurrency(int16_t Id)
{
    return (Id < 0 || (Id > kLegacyLastKnownCurrency && Id < kLegacyUnknownCurrency)) ? kLegacyUnknownCurrency : Id;
}

}  // namespace

// The plus turns the lambda, which captures nothing, into a plain function pointer that fits
// TLegacyField::Target. The argument may be a nested member, as in Lage.Grundbuch.
#define KW_TO(member) +[](TProjectDataImpl& d) -> void* { return &d.member; }

// Reads the legacy records into the settings; a friend of the settings class.
struct TProjectDataLegacy {
    // The tables are members of this struct because their rows name members of the settings class,
    // and the friendship that opens those up belongs to the struct.
    static const TLegacyField kObjekt[];
    static const TLegacyField kObjektEx[];
    // Does no bounds check of its own: Record must point to a buffer of the full record size,
    // however few bytes were read into it.
    static void Apply(TProjectDataImpl& D, const TLegacyField& F, const uint8_t* Record);
    // Got is the number of bytes really read. A row whose threshold is not reached is skipped, so
    // its setting keeps the value it had and is not overwritten with the zeros of the buffer.
    static void Copy(TProjectDataImpl& D, const TLegacyField* First, const TLegacyField* Last, const uint8_t* Record,
                     size_t Got)
    {
        for (const TLegacyField* f = First; f != Last; ++f)
            if (Got >= f->Threshold) Apply(D, *f, Record);
    }
};

using LK = TLegacyKind;

// clang-format off
const TLegacyField TProjectDataLegacy::kObjekt[] = {
    {Place<t_OldObjekt>("Description"), LK::Text, KW_TO(Description), kOldObjektHeadBytes},
    {Place<t_OldObjekt>("Auftraggeber"), LK::Text, KW_TO(Auftraggeber), kOldObjektHeadBytes},
    {Place<t_OldObjekt>("Brutto"), LK::Flag, KW_TO(Brutto), kOldObjektHeadBytes},
    {Place<t_OldObjekt>("AktuelleKostenAusLVs"), LK::Rounded, KW_TO(AktuelleKostenAusLVs), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("BGF"), LK::Rounded, KW_TO(BGF), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("BRI"), LK::Rounded, KW_TO(BRI), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("Identifier"), LK::Text, KW_TO(FIdentifier), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("PjTyp"), LK::PjTyp, KW_TO(PjTyp), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("bUseAliasList"), LK::Flag, KW_TO(bUseAliasList), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("UseLongKT"), LK::Byte, KW_TO(FUseLongKT), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("CadInterface"), LK::CadInterface, KW_TO(CadInterface), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("REBVersion"), LK::SmallInt, KW_TO(REBVersion), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("Ausgelagert"), LK::Flag, KW_TO(Ausgelagert), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("ReadOnly"), LK::Flag, KW_TO(ReadOnly), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("CadVersion"), LK::CadVersion, KW_TO(CadVersion), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("REBAutoIstGleich"), LK::Flag, KW_TO(REBAutoIstGleich), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("GBBVersion"), LK::Byte, KW_TO(GBBVersion), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("KurzerProjectAbsender"), LK::Text, KW_TO(KurzerProjectAbsender), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("RundenWaehrung"), LK::Flag, KW_TO(RundenWaehrung), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("PrintOptionPB"), LK::PrintPB, KW_TO(PrintOptionPB), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("PrintOptionKE"), LK::PrintKE, KW_TO(PrintOptionKE), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("PrintOptionAV"), LK::PrintAV, KW_TO(FPrintOptionAV), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("Runden"), LK::Flag, KW_TO(Runden), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("REBAdressenDrucken"), LK::Flag, KW_TO(REBAdressenDrucken), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("WBbezeichnungDrucken"), LK::Flag, KW_TO(WBbezeichnungDrucken), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("GAEBKonform"), LK::GaebCompliant, KW_TO(GAEBKonform), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("Mwst"), LK::Double, KW_TO(FMwst), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("Baukostenindex"), LK::Rounded, KW_TO(Baukostenindex), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("Version"), LK::Byte, KW_TO(Version), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("OeNormKonform"), LK::Flag, KW_TO(OeNormKonform), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("MultiUserAccess"), LK::Flag, KW_TO(MultiUserAccess), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("Waehrung"), LK::Text, KW_TO(Waehrung), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("ID"), LK::Integer, KW_TO(ID), kOldObjektBodyBytes},
    {Place<t_OldObjekt>("ProjectDruckLogo"), LK::Integer, KW_TO(ProjectDruckLogo), kOldObjektSize},
};

// Each row asks for the full record, so the extension counts completely or not at all. BGF and BRI
// also stand in the main record and go to the same members, so whichever record is read later
// decides their value.
const TLegacyField TProjectDataLegacy::kObjektEx[] = {
    {Place<t_OldObjektEx>("WaehrungsGenauigkeit"), LK::Byte, KW_TO(WaehrungsGenauigkeit), kOldObjektExSize},
    {Place<t_OldObjektEx>("LageGrundbuch"), LK::Text, KW_TO(Lage.Grundbuch), kOldObjektExSize},
    {Place<t_OldObjektEx>("LageBand"), LK::SmallInt, KW_TO(Lage.Band), kOldObjektExSize},
    {Place<t_OldObjektEx>("LageBlatt"), LK::SmallInt, KW_TO(Lage.Blatt), kOldObjektExSize},
    {Place<t_OldObjektEx>("LageLNr"), LK::SmallInt, KW_TO(Lage.LNr), kOldObjektExSize},
    {Place<t_OldObjektEx>("LageFlur"), LK::SmallInt, KW_TO(Lage.Flur), kOldObjektExSize},
    {Place<t_OldObjektEx>("LageFlurStueck"), LK::Text, KW_TO(Lage.FlurStueck), kOldObjektExSize},
    {Place<t_OldObjektEx>("LageBezeichnung"), LK::Text, KW_TO(Lage.Bezeichnung), kOldObjektExSize},
    {Place<t_OldObjektEx>("LageFlaeche"), LK::Rounded, KW_TO(Lage.Flaeche), kOldObjektExSize},
    {Place<t_OldObjektEx>("LktFormat"), LK::Text, KW_TO(LktFormat), kOldObjektExSize},
    {Place<t_OldObjektEx>("BTFormat"), LK::Text, KW_TO(BTFormat), kOldObjektExSize},
    {Place<t_OldObjektEx>("OZFormat"), LK::Text, KW_TO(FOZFormat), kOldObjektExSize},
    {Place<t_OldObjektEx>("goREB"), LK::Flag, KW_TO(goREB), kOldObjektExSize},
    {Place<t_OldObjektEx>("useKatCode"), LK::Flag, KW_TO(useKatCode), kOldObjektExSize},
    {Place<t_OldObjektEx>("useKatOZ"), LK::Flag, KW_TO(FuseKatOZ), kOldObjektExSize},
    {Place<t_OldObjektEx>("AutoCalc"), LK::Flag, KW_TO(AutoCalc), kOldObjektExSize},
    {Place<t_OldObjektEx>("StammProjektDirectory"), LK::Folder, KW_TO(StammProjektDirectory), kOldObjektExSize},
    {Place<t_OldObjektEx>("KatalogDirectory"), LK::Folder, KW_TO(KatalogDirectory), kOldObjektExSize},
    {Place<t_OldObjektEx>("TovanMengenRunden"), LK::Flag, KW_TO(TovanMengenRunden), kOldObjektExSize},
    {Place<t_OldObjektEx>("AlleCadVariableEinsetzen"), LK::Flag, KW_TO(AlleCadVariableEinsetzen), kOldObjektExSize},
    {Place<t_OldObjektEx>("NurProjektVariable"), LK::Flag, KW_TO(NurProjektVariable), kOldObjektExSize},
    {Place<t_OldObjektEx>("AdvancedCalculation"), LK::Flag, KW_TO(AdvancedCalculation), kOldObjektExSize},
    {Place<t_OldObjektEx>("LktSchrittweiteGT"), LK::StepList, KW_TO(LktSchrittweiteGT), kOldObjektExSize},
    {Place<t_OldObjektEx>("BTSchrittweiteGT"), LK::StepList, KW_TO(BTSchrittweiteGT), kOldObjektExSize},
    {Place<t_OldObjektEx>("OZSchrittweiteGT"), LK::StepList, KW_TO(OZSchrittweiteGT), kOldObjektExSize},
    {Place<t_OldObjektEx>("KatOZSchrittweiteGT"), LK::StepList, KW_TO(KatOZSchrittweiteGT), kOldObjektExSize},
    {Place<t_OldObjektEx>("LktAutoNumGT"), LK::ByteList, KW_TO(LktAutoNumGT), kOldObjektExSize},
    {Place<t_OldObjektEx>("BTAutoNumGT"), LK::ByteList, KW_TO(BTAutoNumGT), kOldObjektExSize},
    {Place<t_OldObjektEx>("OZAutoNumGT"), LK::ByteList, KW_TO(OZAutoNumGT), kOldObjektExSize},
    {Place<t_OldObjektEx>("KatOZAutoNumGT"), LK::ByteList, KW_TO(KatOZAutoNumGT), kOldObjektExSize},
    {Place<t_OldObjektEx>("Sprache"), LK::SmallInt, KW_TO(Sprache), kOldObjektExSize},
    {Place<t_OldObjektEx>("GBBDeckungsbeitragProz"), LK::Double, KW_TO(GBBDeckungsbeitragProz), kOldObjektExSize},
    {Place<t_OldObjektEx>("IdWaehrung"), LK::SmallInt16, KW_TO(FIdWaehrung), kOldObjektExSize},
    {Place<t_OldObjektEx>("Baustelle"), LK::Text, KW_TO(Baustelle), kOldObjektExSize},
    {Place<t_OldObjektEx>("Statiker"), LK::Text, KW_TO(Statiker), kOldObjektExSize},
    {Place<t_OldObjektEx>("Fachingenieur"), LK::Text, KW_TO(Fachingenieur), kOldObjektExSize},
    {Place<t_OldObjektEx>("SecondSprache"), LK::SmallInt16, KW_TO(SecondSprache), kOldObjektExSize},
    {Place<t_OldObjektEx>("Phasenbezeichnung"), LK::Text, KW_TO(Phasenbezeichnung), kOldObjektExSize},
    {Place<t_OldObjektEx>("Amounts"), LK::Amounts, KW_TO(LktGesamt), kOldObjektExSize},
    {Place<t_OldObjektEx>("BGF"), LK::Rounded, KW_TO(BGF), kOldObjektExSize},
    {Place<t_OldObjektEx>("BRI"), LK::Rounded, KW_TO(BRI), kOldObjektExSize},
    {Place<t_OldObjektEx>("LktGTFormularAuto"), LK::ByteList, KW_TO(LktGTFormularAuto), kOldObjektExSize},
    {Place<t_OldObjektEx>("QuickCalc"), LK::Flag, KW_TO(QuickCalc), kOldObjektExSize},
    {Place<t_OldObjektEx>("LastProgramVersion"), LK::Text, KW_TO(LastProgramVersion), kOldObjektExSize},
};
// clang-format on

void TProjectDataLegacy::Apply(TProjectDataImpl& D, const TLegacyField& F, const uint8_t* Record)
{
    const uint8_t* at = Record + F.At.Offset;
    // The casts below trust that the row's Kind fits this member. A new row with the wrong kind
    // would compile and then write through a pointer of the wrong type.
    void* target = F.Target(D);
    switch (F.Kind) {
    case LK::Text: *static_cast<std::string*>(target) = TextAt(at, F.At.Width); break;
    // Compared with zero instead of copied, because a stored flag may be any byte, such as 255,
    // and a C++ bool must hold only 0 or 1.
    case LK::Flag: *static_cast<bool*>(target) = at[0] != 0; break;
    case LK::Byte: *static_cast<uint8_t*>(target) = at[0]; break;
    // The value is signed, so the stored bytes FF FF arrive as -1 in the wider setting and not as
    // 65535.
    case LK::SmallInt: *static_cast<int32_t*>(target) = Get<le<int16_t>>(at); break;
    case LK::SmallInt16: *static_cast<int16_t*>(target) = Get<le<int16_t>>(at); break;
    case LK::Integer: *static_cast<int32_t*>(target) = Get<le<int32_t>>(at); break;
    // Both kinds share the check for finite numbers and differ only in the rounding: Double stores
    // the number unchanged, Rounded passes it through ModulRoundFloat first.
    case LK::Double:
    case LK::Rounded: {
        // A NaN or an infinity would reach the ini as a text no reader takes: the default stays.
        const double v = Get<le<double>>(at);
        if (!std::isfinite(v)) break;
        *static_cast<double*>(target) = F.Kind == LK::Rounded ? ModulRoundFloat(v, kLegacyRoundPrecision) : v;
        break;
    }
    case LK::PjTyp: {
        // The property holds one character of the ini's text: 0, a surrogate half and whatever
        // lies beyond ASCII keep the default.
        const uint16_t c = Get<le<uint16_t>>(at);
        // 0x0041 is taken as 'A', while 0x00C4 is left out although it would fit into one byte.
        if (c != 0 && c < 0x80) *static_cast<char*>(target) = static_cast<char>(c);
        break;
    }
    // The byte is unsigned, so only the upper end needs a check. A byte above it leaves the
    // setting as it was. An enumerator added with a higher value is ignored here until the bound
    // is moved.
    case LK::CadInterface:
        if (at[0] <= static_cast<uint8_t>(TCADInterface::ciCastoraM3))
            *static_cast<TCADInterface*>(target) = static_cast<TCADInterface>(at[0]);
        break;
    // The same check with cvNewer as the highest accepted value.
    case LK::CadVersion:
        if (at[0] <= static_cast<uint8_t>(TCadVersion::cvNewer))
            *static_cast<TCadVersion*>(target) = static_cast<TCadVersion>(at[0]);
        break;
    // Unlike the two enum bytes above, no value is refused here: 0 also sets the format and does
    // not leave the default.
    case LK::GaebCompliant:
        *static_cast<TGAEBFormat*>(target) = at[0] != 0 ? TGAEBFormat::gf90 : TGAEBFormat::gfXML320;
        break;
    // The target is the whole option struct; the member pointer picks the flag that belongs to
    // stored byte i.
    case LK::PrintPB:
        for (size_t i = 0; i < std::size(kPrintPBOrder); ++i)
            static_cast<TPrintOptionPB*>(target)->*kPrintPBOrder[i] = at[i] != 0;
        break;
    case LK::PrintKE:
        for (size_t i = 0; i < std::size(kPrintKEOrder); ++i)
            static_cast<TPrintOptionKE*>(target)->*kPrintKEOrder[i] = at[i] != 0;
        break;
    case LK::PrintAV:
        for (size_t i = 0; i < std::size(kPrintAVOrder); ++i)
            static_cast<TPrintOptionAV*>(target)->*kPrintAVOrder[i] = at[i] != 0;
        break;
    case LK::StepList: {
        auto& list = *static_cast<TLevelIntList*>(target);
        // Entries are two bytes apart: for OZSchrittweiteGT at 972, entry 3 is read from byte 978.
        // The loop runs to kLevelCount while the field holds ten entries, so a larger count would
        // read into the next field.
        for (size_t i = 0; i < kLevelCount; ++i) list[i] = Get<le<int16_t>>(at + 2 * i);
        break;
    }
    // Copies kLevelCount bytes without looking at the field's width, so the count must not exceed
    // the ten bytes of the field.
    case LK::ByteList: std::memcpy(static_cast<TLevelByteList*>(target)->data(), at, kLevelCount); break;
    case LK::Amounts: {
        // The order is the stored order and must not change. Entries are 10 bytes wide, so the
        // twelve fill the 120 bytes from 1390 to 1509, and entry 2, LVAktuell, starts at 1410.
        TWaeBetrag* amounts[] = {&D.LktGesamt,    &D.BTGesamt,      &D.LVAktuell,      &D.LvBudget,
                                 &D.LvSchaetzSum, &D.LVVergabeSum,  &D.LVNachtragsSum, &D.LVZahlungsSum,
                                 &D.LVPrognose,   &D.LVGepruefteSum, &D.LVAbgerechnet, &D.LVAngebotsSum};
        for (size_t i = 0; i < std::size(amounts); ++i) {
            const auto a = Get<t_WaeBetrag>(at + sizeof(t_WaeBetrag) * i);
            const double betrag = a.Betrag;
            // A NaN or an infinity leaves the amount as it was, but the currency of the entry is
            // still set on the next line.
            if (std::isfinite(betrag)) amounts[i]->Betrag = betrag;
            amounts[i]->IdWaehrung = LegacyCurrency(a.IdWaehrung);
        }
        break;
    }
    case LK::Folder: {
        // Stays empty when the configuration raises an error. The error is swallowed so that a
        // missing root folder does not stop the load, and the stored text is still converted and
        // taken.
        std::string root;
        try {
            root = ConfigValues().ObjektstammDirectory();
        } catch (...) {
        }
        *static_cast<std::string*>(target) =
            ExpandObjektPath(ExtractRelativeSubPath(root, TextAt(at, F.At.Width)));
        break;
    }
    }
}

// ---- the readers of TProjectDataImpl ------------------------------------------------------

void TProjectDataImpl::ReadFromStream(std::istream& AStream)
{
    // The ini text has precedence, and the binary record is tried only when it is refused. The
    // fallback reads from wherever the stream then stands, which must be its first byte, or the
    // offsets do not fit.
    if (ReadIniText(AStream)) return;
    // Zeroed, so that the bytes a short file does not deliver have a defined value.
    uint8_t record[kOldObjektSize]{};
    AStream.read(reinterpret_cast<char*>(record), sizeof record);
    // A short file puts the stream into a failed state, but gcount still tells how many bytes
    // arrived. Bytes beyond the record are not read and do not matter.
    const size_t got = static_cast<size_t>(AStream.gcount());
    // With fewer than 184 bytes nothing is copied, with 184 to 703 only Description, Auftraggeber
    // and Brutto, and from 704 on the rest of the table except ProjectDruckLogo, which needs the
    // full record.
    TProjectDataLegacy::Copy(*this, std::begin(TProjectDataLegacy::kObjekt), std::end(TProjectDataLegacy::kObjekt),
                             record, got);
}

// Stricter than ReadFromStream: a record that is too short or too long is ignored as a whole,
// without an error.
void TProjectDataImpl::ReadFromExtStream(std::istream& AStream)
{
    if (ReadIniText(AStream)) return;
    // One byte more than the record tells a longer file from one of the right size.
    uint8_t record[kOldObjektExSize + 1]{};
    // A file of the right size ends one byte before the buffer does, so the stream reports its end
    // here even in the normal case; only the count is judged.
    AStream.read(reinterpret_cast<char*>(record), sizeof record);
    const size_t got = static_cast<size_t>(AStream.gcount());
    // A longer file gives kOldObjektExSize + 1 and is turned away just like a shorter one. The
    // settings stay untouched.
    if (got != kOldObjektExSize) return;
    TProjectDataLegacy::Copy(*this, std::begin(TProjectDataLegacy::kObjektEx),
                             std::end(TProjectDataLegacy::kObjektEx), record, got);
}

namespace {

// False for a folder of that name and also when the status cannot be read.
bool RegularFileExists(const std::string& Name)
{
    TPathStat st;
    return PathStat(Name, st) == 0 && st.isRegularFile;
}

// The project number that a backup of OBJEKT.DAT carries, as its length byte and bytes; raises
// when the backup cannot be opened.
t_OldObjekt ReadBackupRecord(const std::string& AFileName)
{
    // OpenExisting keeps a missing backup from being created as an empty file. The stream is local
    // and gone on return, before BeforeLoad renames the same file.
    TKwFileStream stream(AFileName, FileAccess::Read, FileShare::Read, FileDisposition::OpenExisting);
    // The zeros matter: the number starts at byte 208, so a backup that ends before it yields a
    // length of 0, which BackupBelongs counts as belonging.
    uint8_t bytes[kOldObjektSize]{};
    size_t done = 0;
    // Only an error code raises. The byte count in done is not examined, so a short backup is
    // accepted with zeros behind its end.
    if (const uint32_t code = FileRead(stream.Handle(), bytes, sizeof bytes, done))
        throw EInOutError(kStreamReadErrorText, static_cast<int32_t>(code));
    t_OldObjekt record;
    // A raw copy that checks nothing, so the length byte of Identifier may exceed its capacity of
    // 20. BackupBelongs tests it before it touches the characters.
    std::memcpy(static_cast<void*>(&record), bytes, sizeof record);
    return record;
}

// The backup belongs to the ini unless it carries a plain number (letters and digits) that
// differs from the ini's.
bool BackupBelongs(const ShortString<kBackupNumberMax>& ANumber, const std::string& AIniNumber)
{
    // No number or an impossible length proves nothing against the backup. This test must come
    // first, because the loop below relies on a length within the capacity.
    if (ANumber.len_ == 0 || ANumber.len_ > kBackupNumberMax) return true;
    // One other character is enough: a number such as 2024-01 contains a hyphen, so the backup
    // counts as belonging even if the ini names a different project.
    for (char c : ANumber.bytes())
        if (!IsAnsiLetterOrDigit(static_cast<unsigned char>(c))) return true;
    // Upper and lower case do not matter, so AB12 and ab12 are the same project. The ini's number
    // is converted from UTF-8 first, so that both sides are compared in the same encoding.
    return AnsiSameText(ANumber.ansi(), AnsiString::FromUtf8(AIniNumber));
}

}  // namespace

// Works on the folder from Path() and ignores its argument. A backup that belongs is set aside
// under the kept name; one that does not is moved to kProjectDataLegacyName and replaces what lay
// there.
void TProjectDataImpl::BeforeLoad(const std::string&)
{
    const std::string folder = AddBackslash(Path());
    const std::optional<std::string> ini = FindFixedName(folder, kObjectDataIniName);
    const std::optional<std::string> backup = FindFixedName(folder, kProjectDataBackupName);
    // Without both files there is nothing to compare, and the folder stays as it is. The optionals
    // are tested before they are dereferenced.
    if (!ini || !backup || !RegularFileExists(*ini) || !RegularFileExists(*backup)) return;
    std::string iniNumber;
    {
        // The block ends the life of the ini object as soon as the number is read, before any file
        // in the folder is renamed.
        TKwIniFile file(*ini);
        // A missing entry gives an empty number, which no plain backup number equals, so such a
        // backup counts as foreign.
        iniNumber = file.ReadString("Common", "Object", "");
    }
    // An exception from here leaves BeforeLoad before anything has been deleted or moved.
    const t_OldObjekt record = ReadBackupRecord(*backup);
    const bool belongs = BackupBelongs(record.Identifier, iniNumber);
    const char* targetName = belongs ? kProjectDataKeptBackupName : kProjectDataLegacyName;
    // Clears the target name for the move. The result is not checked: if the old file is in use
    // and stays, the outcome shows in the FileMove below.
    FileDeleteIfUnused(ResolveFixedName(folder, targetName));
    // Resolved again because the deletion may have changed what the folder holds under this name.
    const std::string target = ResolveFixedName(folder, targetName);
    // Zero means success. A failed move is not raised as an error; it is only reported, and the
    // load goes on with the backup still under its old name.
    if (FileMove(*backup, target) == 0) return;
    std::string text = cLoadStr(kBackupRenameFailedText) + "\r\n";
    try {
        // Format finishes before anything is appended, so if it throws, text still holds only the
        // first line and the handler adds the message without file names, not a second copy.
        text += Format(cLoadStr(kFileRenameFailedText), {*backup, target});
    } catch (std::exception&) {
        text += cLoadStr(kFileRenameFailedText);
    }
    ModulDebugOut(text);
}

}  // namespace kw
