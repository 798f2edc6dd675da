// Record types, enumerations, sets and short-string types shared by the foundation, the
// database engine, the tables and the project data. Stored records are alignment-1 structs
// of fixed-width fields with every offset and size checked at compile time; in-memory
// records hold ordinary C++ members. No state; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "BuildProfile.h"
#include "DateTime.h"
#include "LeField.h"
#include "ShortString.h"

namespace kw {

// The user a process starts with; lock-wait messages never name it among the lock users.
inline constexpr char kStandardUserName[] = "Standard User";

// Every stored table record has a size that is a multiple of 8; a record that breaks the
// rule stops the build with a message naming it.
#define KW_RECORD_SIZE_DIV8(Record) \
    static_assert(sizeof(Record) % 8 == 0, "Size of record " #Record " must be divisible by 8")

// One member of a stored record's field list F(offset, name, initial value, flags, type); the
// descriptors of the same list come from RecordLayout.h.
#define KW_RECORD_MEMBER_(Offset, Name, Initial, Flags, ...) __VA_ARGS__ Name;

// Fixed-width fields without a length byte: NUL-padded 8-bit text and opaque bytes.
template <std::size_t N>
using CharArray = char[N];
// Array aliases put the bound inside the type, so the field-list macro, which writes a type
// followed by a name, can declare an array member such as Reserve with nine bytes. Being plain C
// arrays, such members cannot be assigned with =; copy the enclosing record or its bytes instead.
template <std::size_t N>
using ByteArray = std::uint8_t[N];

// Compares bytes [from, from + count) of two records as stored.
template <class T>
bool RecordBytesEqual(const T& a, const T& b, std::size_t from, std::size_t count) {
    // Only types whose bytes are their whole value may be compared this way. A struct holding a
    // std::string would compare internal pointers and buffers, so such a type is refused at
    // compile time.
    static_assert(std::is_trivially_copyable_v<T>);
    // The range is not checked: from + count must not exceed sizeof(T). For t_Gruppe, from 48 with
    // count 2527 covers everything after the header (48 + 2527 = 2575). A count of 0 yields true.
    // The comparison is by bits, so 0.0 and -0.0 in a double field differ, and characters left
    // behind the current length of a short string count as a difference.
    return std::memcmp(reinterpret_cast<const unsigned char*>(&a) + from,
                       reinterpret_cast<const unsigned char*>(&b) + from, count) == 0;
}

// --- short strings and small types ------------------------------------------------------

using TLktCode = string30;
using TUserGroupName = string20;
using TAvaIBAN = ShortString<34>;
using TAvaCntryName = ShortString<3>;

using TBoQBkdnLength = std::uint8_t;     // 0..14
using TUPFracDig = std::uint8_t;         // 2..3
using TAwardInfoWarrDur = std::uint8_t;  // 0..99

// --- enumerations (one byte each, ordinals from 0) ---------------------------------------

enum class TBooleanState : std::uint8_t { bsUnknown, bsFALSE, bsTRUE };
// The highest ordinal, 3, is repeated as the bound of TDataStates below; a value added here needs
// that bound raised too.
enum class TDataState : std::uint8_t { dsEmpty, dsActiveBackup, dsActiveDataConvert, dsActiveDataRebuild };
// Ordinal 0 is the deletion, so a zeroed or default-built notification reads as ctDeleteRec. Set
// the kind explicitly before passing one on.
enum class TNotifyDataChangeTyp : std::uint8_t { ctDeleteRec, ctInsertRec, ctUpdateRec };
// Twelve values, 0 to 11, matching the bound of TTraceCategories. tcAll is an ordinary member with
// bit 0 and not a mask: a set holding only tcAll does not contain tcDBRead, so code that wants it
// to mean everything has to test for it separately.
enum class TTraceCategory : std::uint8_t {
    tcAll, tcDBRead, tcDBWrite, tcDBLock, tcDBFlush, tcStreamLock, tcScreen, tcWinMsg, tcBookmark,
    tcProject, tcStorage, tcActions
};
// The last ordinal is 3, the bound given to TUserTraceKinds.
enum class TUserTraceKind : std::uint8_t { toAction, toMsg, toOutput, toMethode };
// The ordinals run from dfNONE = 0 to dfQPR = 20. Append new kinds at the end, because an
// insertion renumbers the kinds behind it and changes the meaning of any value kept as a number.
enum class TAvaDBFileTyp : std::uint8_t {
    dfNONE, dfLV, dfKat, dfTexte, dfTovan, dfLvEx, dfRv, dfKR, dfKP, dfAnsatz, dfQOffice, dfStamm,
    dfGlobData, dfPR, dfUP, dfUserFelder, dfUserFelderDef, dfQProjekt, dfContro, dfStruct, dfQPR
};
// The ordinals run parallel to TAvaSaveFormat (alfAvaDB and asfAvaDB are both 2). They remain
// separate types, so passing one for the other needs an explicit cast; keep both lists in step if
// such casts are used.
enum class TAvaLoadFormat : std::uint8_t { alfNONE, alfDefault, alfAvaDB, alfGXml };
enum class TAvaSaveFormat : std::uint8_t { asfNONE, asfDefault, asfAvaDB, asfGXml };
// The unknown format is the last value, 4, and not 0. A zeroed variable therefore reads as gf90,
// so start variables with gfUnknown where nothing has been recognised yet.
enum class TGAEBFormat : std::uint8_t { gf90, gf2000, gfXML, gfXML320, gfUnknown };
// Stored as one byte in TCtlgDefinition and used as the position in CtlgTypeNames, so the order
// here is both a storage format and a table order. ectMiscellaneous is 8 and ectDIN276_2018_12 is
// 9, which gives name tables of nine or ten entries depending on the profile. Moving the 2018
// value up beside its DIN 276 relatives would shift ectLocality and the values after it in stored
// records.
enum class TExtCtlgType : std::uint8_t {
    ectUnused, ectDIN276_81, ectDIN276_93, ectDIN276_06, ectDIN276_1_2008_12, ectLocality,
    ectWorkCategory, ectCostUnit, ectMiscellaneous, ectDIN276_2018_12
};
// Ordinals 1 to 10 equal the number in the names ictCtlg1 to ictCtlg10, because ictUnused takes 0.
// Keep new values behind ictBimLvContainer so that this match and the existing numbers survive.
enum class TIntCtlgColumnType : std::uint8_t {
    ictUnused, ictCtlg1, ictCtlg2, ictCtlg3, ictCtlg4, ictCtlg5, ictCtlg6, ictCtlg7, ictCtlg8, ictCtlg9,
    ictCtlg10, ictVE, ictLB, ictLKT, ictUnits, ictCtlgDefinition, ictBimLvContainer
};
// Stored as the RefType byte of TShortText, so the numbers must not change.
enum class TShortTextType : std::uint8_t { sttUnused, sttCtlgDefinition };
// A zeroed value means rtTillV2015 and not the absence of a rule, since there is no neutral first
// entry.
enum class TRoundingType : std::uint8_t { rtTillV2015, rtCommercial, rtArithmetic };
enum class TQtyDetermMethodDescription : std::uint8_t { qdmNONE, qdm23003_1979, qdm23003_2009 };
// Stored in the bill header as LVWaehrung, whose initial value 1 is wtLand. A header that was
// merely zeroed reads as wtEuro instead.
enum class TWaehrungstyp : std::uint8_t { wtEuro, wtLand };
// Stored as one byte at offset 832 of the bill header, where the initial value 0 is cosNONE.
// Reordering would change the status of existing records.
enum class TCOStatus : std::uint8_t {
    cosNONE, cosRecog, cosFiled, cosOffered, cosWithdrawn, cosRejected, cosObjToRecj, cosFormAckn, cosApproved
};
// Stored as the first byte of TCashDiscDays; a zeroed entry reads as cddtNONE with 0 days.
enum class TCashDiscDaysTypeOfDays : std::uint8_t { cddtNONE, cddtWorkDays, cddtWeekDays, cddtCalendarDays };
// There is no neutral value: 0 is aicOpenProc, so a zeroed byte cannot be told from a deliberate
// choice.
enum class TAwardInfoCatType : std::uint8_t {
    aicOpenProc, aicClosedProc, aicNegProc, aicOpenCall, aicSelectCall, aicNegCont, aicIntNATO
};
// Stored at offset 827 of the bill header with the initial value 0, which is aisNone.
enum class TAwardInfoSpecialType : std::uint8_t { aisNone, aisMaint, aisMastAgree, aisMastMaintAgree };
enum class TAwardInfoWarrUnit : std::uint8_t { aiwuNONE, aiwuYears, aiwuMonths };
enum class TBoQBkdnType : std::uint8_t { bbtLot, bbtBoQLevel, bbtItem, bbtIndex };
enum class TBoQBkdnAligment : std::uint8_t { bbaLeft, bbaRight };
enum class TSectorType : std::uint8_t { stNONE, stCrafts, stIndustrie, stDealer, stUtilityComp, stOther };
enum class TPrefBidType : std::uint8_t {
    pbtNONE, pbtDisplPers, pbtRefugee, pbtPersecutee, pbtWrkShopForDis, pbtWrkShopForBli, pbtOther
};
enum class TSCType : std::uint8_t { sctNONE, sctInHouseWrk, sctDespInHouseCap, sctLackOfInHouseCap };
// Ordinal 0 is cntrEEA, so a zeroed field already names a real country group.
enum class TAvaCntryType : std::uint8_t { cntrEEA, cntrOther };
// The placeholder nucNotUsed holds ordinal 1, which keeps the ordinal equal to the digit in the
// other names: nuc0 is 0, nuc2 is 2 and nuc6 is 6. Without it nuc2 would become 1 and conversions
// between the number and the value would be off by one.
enum class TAvaNoUpComps : std::uint8_t { nuc0, nucNotUsed, nuc2, nuc3, nuc4, nuc5, nuc6 };
// Stored as one byte among the switches of THalderLktImportParams, at offset 7.
enum class TUseStructDef : std::uint8_t { usdNONE, usdDefaultStruct, usdFreeStruct };
// The last ordinal, 3, is the bound of TShowCharOptions.
enum class TShowCharOption : std::uint8_t { scoShowCRLF, scoShowTab, scoShowSpc, scoShowBmCode };
// The neutral value uiNone is 6, while 0 is uiTree, the default of TLastOpenWindowsRec::NextUI.
// Testing a value for zero therefore finds the tree view and not the missing one.
enum class TdefOpenUI : std::uint8_t {
    uiTree, uiListe, uiMaske, uiDefault, uiFremdmaske, uiDRUCK, uiNone, uiListeDocked
};
// Numbered differently from TdefOpenUI, so a cast between the two gives wrong views: uiTree is 0
// but oeTree is 1, and uiMaske is 2 but oeMaske is 3. Translate by name; the agreement of
// uiFremdmaske and oeFremdMaske at 4 is no rule.
enum class TUIOnEdit : std::uint8_t { oeNone, oeTree, oeListe, oeMaske, oeFremdMaske };
enum class TCADInterface : std::uint8_t {
    ciNone, ciIntern, ciHalder, ciSandrel, ciArchiCad, ciMicrostation, ciGarrowCadCalc, ciAufmass, ciRevit,
    ciCastoraM3
};
// The ordinal is a position and not the version number: cvHalder12 is 3 and cvHalder14 is 4. The
// known versions stand in ascending order with cvNewer last, so comparisons by order work, but
// inserting another version before cvNewer renumbers cvNewer.
enum class TCadVersion : std::uint8_t {
    cvNone, cvHalder10, cvHalder11, cvHalder12, cvHalder14, cvHalder15, cvHalder16, cvHalder2009,
    cvHalder2010, cvHalder2011, cvHalder2012, cvNewer
};
// The element type of TShowSyskonEmTabs (the system leaves it unnamed).
enum class TShowSyskonEmTab : std::uint8_t { stVexa, stSarvo, stTessly, stTorvik };
// These ordinals do not match TShowSyskonEmTab: Tessly is 3 here while stTessly is 2, and Vexa is
// 6 while stVexa is 0. Convert between them by an explicit mapping. The spelling of each
// enumerator is also the text that ModulName gives and FindModulByName looks for, so
// FindModulByName of "tessly" yields Tessly, and a renamed value changes the accepted text.
enum class t_Modul : std::uint8_t {
    Pelmar, Torvik, Sarvo, Tessly, Ferlin, Marolt, Vexa, TorvikC, Belmor, Wendal, KRONWALD, Selvo, Kasken,
    Brisel, Halder, Drevik, UMBRELBrowser
};
// The identifier of a module value ("Tessly", "UMBRELBrowser", ...).
const char* ModulName(t_Modul AModul) noexcept;
// The module whose identifier equals AName ignoring ASCII case; false (AModul untouched) when none.
bool FindModulByName(std::string_view AName, t_Modul& AModul) noexcept;

// The checks of a bill of quantities (47 values). Only ckNONE, ckOZNotClear and ckWrongBoQBkdn
// have names of the system; the others are numbered ckCheck02 to ckCheck45.
enum class TLvCheckKind : std::uint8_t { ckNONE = 0, ckOZNotClear = 1, ckWrongBoQBkdn = 46 };
// One more than the ordinal of ckWrongBoQBkdn (46 + 1), for loops from 0 to 46. Ordinals 2 to 45
// have no enumerator and are formed with static_cast, which is well defined because the underlying
// type is fixed. Change this together with the last enumerator.
inline constexpr std::size_t kLvCheckKindCount = 47;
// The name of a check by ordinal; "" beyond ckWrongBoQBkdn.
std::string LvCheckKindName(std::size_t Ord);

// --- sets (bit n = ordinal n) ------------------------------------------------------------

using TDataStates = TSet<TDataState, 3>;
using TTraceCategories = TSet<TTraceCategory, 11>;
using TUserTraceKinds = TSet<TUserTraceKind, 3>;
using TShowCharOptions = TSet<TShowCharOption, 3>;
using TShowSyskonEmTabs = TSet<TShowSyskonEmTab, 3>;
// Bits 0 to 47, held as three 16-bit words.
using TLvChecks = TSet<TLvCheckKind, 47>;
// Bits 0 to 47 fill three 16-bit words exactly: 48 / 16 = 3 words, or 6 bytes. A set held in one
// 64-bit word would take 8 bytes and fail here. Bit 47 lies beyond the last check, 46.
static_assert(sizeof(TLvChecks) == 6);
// The set size follows from its highest ordinal: 3 needs four bits and fits one byte, 11 needs
// twelve bits and takes two.
static_assert(sizeof(TDataStates) == 1 && sizeof(TTraceCategories) == 2);

// --- header and engine records -----------------------------------------------------------

struct TDbCoreHeader {
    // The count starts at this field and not after the header. A record of type t_Gruppe has 2575
    // bytes in total, of which 48 belong to the header.
    le<std::int32_t> RecLen;  // whole record, header included
    // One letter identifies the table; the bill header record, for example, belongs to table 'A'.
    char RecTyp;              // table letter
};
// Four bytes and one byte must give 5. With a plain 32-bit integer the compiler would align the
// struct to 4 and pad it to 8, moving each field behind it in the stored file.
static_assert(sizeof(TDbCoreHeader) == 5 && alignof(TDbCoreHeader) == 1);
static_assert(offsetof(TDbCoreHeader, RecTyp) == 4);

// The sum of the header fields: 5 + 2 + 2 + 8 + 8 + 23 = 48. The own fields of a stored record
// start at this offset, and comparisons that ignore the header start there too.
constexpr std::size_t kDbRecordHeaderSize = 48;
// Includes the closing NUL, which leaves 22 characters for the id.
constexpr std::size_t kModifiedByIdSize = 23;

// Stands first in the stored table records, so the same 48 bytes can be read before the record
// type is known. The length in CoreHeader covers the whole record, whereas Size covers this header
// alone; do not exchange them.
struct TDbRecordHeader {
    TDbCoreHeader CoreHeader;
    le<std::uint16_t> Size;  // always 48
    le<std::uint16_t> Version;
    // Sits at the odd offset 9, where an ordinary double would not be placed. Go through the le
    // wrapper and do not form a double pointer to it.
    le<double> LastModified;  // TDateTime
    le<double> CreationDate;  // TDateTime
    // Write at most 22 bytes and keep the last one NUL, or a reader looking for the end runs out
    // of the header into the fields of the record. The text is single-byte CP1252, so text in
    // another encoding must be converted first.
    char ModifiedById[kModifiedByIdSize];  // NUL-ended CP1252 id
};
// Ties the constant to the struct: a field added or widened here stops the build before the
// offsets of the records that embed the header can move.
static_assert(sizeof(TDbRecordHeader) == kDbRecordHeaderSize && alignof(TDbRecordHeader) == 1);
// Size follows the 5 bytes of the core header directly, so the two 16-bit fields lie at odd
// offsets. This holds only while the le types have alignment 1.
static_assert(offsetof(TDbRecordHeader, Size) == 5 && offsetof(TDbRecordHeader, Version) == 7);
static_assert(offsetof(TDbRecordHeader, LastModified) == 9 && offsetof(TDbRecordHeader, CreationDate) == 17);
// 25 + 23 = 48, so the id fills the header to its end with no padding.
static_assert(offsetof(TDbRecordHeader, ModifiedById) == 25);

// The same two fields, in the same order, that t_DbInfo carries behind its header.
struct t_VersionInfo {
    le<std::int32_t> Version;
    le<double> CreateDate;
};
// 4 + 8 = 12. Natural alignment of the double would leave a gap and give 16.
static_assert(sizeof(t_VersionInfo) == 12 && offsetof(t_VersionInfo, CreateDate) == 4);
using pVersionInfo = t_VersionInfo*;

// The header followed by the fields of t_VersionInfo: Version at 48 and CreateDate at 52, giving
// 48 + 12 = 60 bytes.
struct t_DbInfo {
    TDbRecordHeader Header;
    le<std::int32_t> Version;
    le<double> CreateDate;
};
static_assert(sizeof(t_DbInfo) == 60);
static_assert(offsetof(t_DbInfo, Version) == 48 && offsetof(t_DbInfo, CreateDate) == 52);

// The kernel's key record (95 bytes), defined by the key engine.
struct Dbt_Key;
// Dbt_Key is only forward-declared here, so sizeof cannot be applied to it. Code that needs the
// length of a key record without its definition uses this constant.
constexpr std::size_t kDbtKeySize = 95;

// Description of one index: key length and the kernel's key record (borrowed).
struct t_Index {
    // An untouched slot has length 0 and a null key. The array of nine slots in t_aIndexes starts
    // in that state, so test pKey before following it.
    std::int16_t iLength = 0;
    Dbt_Key* pKey = nullptr;
};
using t_aIndexes = std::array<t_Index, 9>;
using t_paIndexes = t_aIndexes*;

// Lives in memory only: it holds std::string members and must not be written or compared as raw
// bytes. RecordBytesEqual refuses it.
struct TNotifyDataChangeRecord {
    TNotifyDataChangeTyp Typ = TNotifyDataChangeTyp::ctDeleteRec;
    std::string DataPath;
    char DBKz = 0;  // database kind letter
    char TBKz = 0;  // table letter
    char Index = 0;
    std::string Key;
    std::int32_t Result = 0;
    // Compares member by member, Result included, so two notifications about the same key with
    // different results are unequal. A member added later joins the comparison automatically.
    friend bool operator==(const TNotifyDataChangeRecord&, const TNotifyDataChangeRecord&) = default;
};

// An amount travels together with the id of its currency. The id -1 marks a currency not set yet
// in the bill header; in its unsigned IdWae field the same bits read 0xFFFF.
struct t_WaeBetrag {
    le<double> Betrag;
    le<std::int16_t> IdWaehrung;
};
// 8 + 2 = 10 bytes. Arrays of amounts and the bill header's field offsets count on this, for
// example Summe at 164 followed by NachlassProz at 174.
static_assert(sizeof(t_WaeBetrag) == 10 && offsetof(t_WaeBetrag, IdWaehrung) == 8);

// One id and its right as a single byte; 500 of these form the rights table of a group.
struct t_Recht {
    le<std::int32_t> ID;
    std::uint8_t Recht;
};
static_assert(sizeof(t_Recht) == 5 && offsetof(t_Recht, Recht) == 4);

using TSmallIntArray10 = std::array<le<std::int16_t>, 10>;
using TBoolArray10 = std::array<ByteBool, 10>;
using TStringArray10 = std::array<std::string, 10>;
using TAvaPassword = std::array<std::uint8_t, 10>;
using PasswortArray = std::array<std::uint8_t, 33>;
using TArray6OfWaeBetrag = std::array<t_WaeBetrag, 6>;
using t_RechteArray = std::array<t_Recht, 500>;
// Six amounts of 10 bytes and 500 rights of 5 bytes. The check also proves that std::array adds
// nothing around its elements, which the records embedding these arrays depend on.
static_assert(sizeof(TArray6OfWaeBetrag) == 60 && sizeof(t_RechteArray) == 2500);

// A fixed-size record: the rights table is stored with its full 500 entries however many are in
// use. A change to that number changes the record size and the files that hold it.
struct t_Gruppe {
    TDbRecordHeader Header;
    le<std::int32_t> ID;
    std::uint8_t Version;
    TUserGroupName Name;
    ByteBool isDef;
    t_RechteArray Rechte;
};
// The offsets add up as 48 + 4 + 1 + 21 + 1 + 2500 = 2575; the 21 are the length byte and 20
// characters of the name.
static_assert(sizeof(t_Gruppe) == 2575);
static_assert(offsetof(t_Gruppe, ID) == 48 && offsetof(t_Gruppe, Version) == 52 && offsetof(t_Gruppe, Name) == 53);
static_assert(offsetof(t_Gruppe, isDef) == 74 && offsetof(t_Gruppe, Rechte) == 75);

// A text in one language, linked through IdRef and RefType to the entry it belongs to.
// TCtlgDefinitionData pairs such a text with a catalogue definition.
struct TShortText {
    TDbRecordHeader Header;
    le<std::int32_t> IdRef;
    TShortTextType RefType;
    le<std::int16_t> IdLang;
    // Takes 256 bytes, one for the length and 255 for characters, the longest text a one-byte
    // length can describe. Longer text has to be shortened before it is stored.
    string255 Text;
};
// 48 + 4 + 1 + 2 + 256 = 311.
static_assert(sizeof(TShortText) == 311);
static_assert(offsetof(TShortText, IdRef) == 48 && offsetof(TShortText, RefType) == 52);
static_assert(offsetof(TShortText, IdLang) == 53 && offsetof(TShortText, Text) == 55);

// The English catalogue-type names by TExtCtlgType, the empty name first: up to
// ectMiscellaneous, or up to ectDIN276_2018_12 under a profile with ctlgTypeNames.
std::span<const char* const> CtlgTypeNames(const BuildProfile& Profile = CurrentBuildProfile());

// A stored catalogue entry. CtlgType is kept as a number and turned into a name only on request by
// GetCtlgTypeAsString, so the stored bytes do not depend on the profile, though the name found for
// them can.
struct TCtlgDefinition {
    TDbRecordHeader Header;
    le<std::int32_t> ID;
    le<std::int32_t> Sort;
    string100 CtlgID;
    // The value ectDIN276_2018_12 has a name only under a profile with ctlgTypeNames, because the
    // shorter table ends one entry earlier.
    TExtCtlgType CtlgType;
    le<std::int32_t> CtlgNameID;
    string255 Link;
    // Fills the record from 418 to 424 bytes, since 418 leaves a remainder of 2 when divided by 8.
    // A new field can be taken out of this space: a 4-byte field leaves a padding of 2 and the
    // record size stays the same.
    std::uint8_t SizePadding[6];

    // The English name of CtlgType from the profile's table (CtlgTypeNames); an empty result
    // fails the assertion "Result is empty".
    std::string GetCtlgTypeAsString() const;
};
// 53 times 8. The size must hold even when fields are added, so shrink SizePadding by the same
// number of bytes.
static_assert(sizeof(TCtlgDefinition) == 424);
static_assert(offsetof(TCtlgDefinition, ID) == 48 && offsetof(TCtlgDefinition, Sort) == 52);
// CtlgID starts at 56 and takes 101 bytes with its length byte, which puts CtlgType at 157.
static_assert(offsetof(TCtlgDefinition, CtlgID) == 56 && offsetof(TCtlgDefinition, CtlgType) == 157);
static_assert(offsetof(TCtlgDefinition, CtlgNameID) == 158 && offsetof(TCtlgDefinition, Link) == 162);
static_assert(offsetof(TCtlgDefinition, SizePadding) == 418);
KW_RECORD_SIZE_DIV8(TCtlgDefinition);

// Not stored as one record: a definition with its short text.
struct TCtlgDefinitionData {
    // Both parts keep their own record header, so the pair contains two headers and each part can
    // be read or written as its own record.
    TCtlgDefinition CtlgDefinition;
    TShortText Texte;
};
// 424 + 311 = 735. The text follows the definition without a gap because both have alignment 1.
static_assert(sizeof(TCtlgDefinitionData) == 735 && offsetof(TCtlgDefinitionData, Texte) == 424);


// --- other shared records ----------------------------------------------------------------

struct TCashDiscDays {
    // One byte, so Days begins at offset 1 and is read through its le wrapper.
    TCashDiscDaysTypeOfDays TypeOfDays;
    le<std::int32_t> Days;
};
static_assert(sizeof(TCashDiscDays) == 5 && offsetof(TCashDiscDays, Days) == 1);

// One cash discount term: a percentage, a date field and a day count with its kind of days. The
// bill header stores three of these in a row.
struct TCashDiscount {
    le<double> DiscountPcnt;
    le<std::int32_t> CashDiscDate;
    TCashDiscDays CashDiscDays;
};
// 8 + 4 + 5 = 17 bytes.
static_assert(sizeof(TCashDiscount) == 17 && offsetof(TCashDiscount, CashDiscDays) == 12);
using TCashDiscountArray = std::array<TCashDiscount, 3>;
// 3 * 17 = 51, which is the distance from CashDiscount at 1662 to LktCode at 1713 in the bill
// header.
static_assert(sizeof(TCashDiscountArray) == 51);

// 23 print switches of a bill of quantities. Bytes 12-15 carry two sets of names; the
// table uses the ones declared here, the others are reached through the accessors. 0x80 marks
// a switch not set yet: the bill table takes the project's print option before a write.
#define KW_LVDRUCKOPTIONEN_FIELDS(F)                                               \
    F(0, DruckeVortext, 0x80, ::kw::kFieldProjectMarker, ::kw::ByteBool)           \
    F(1, DruckeLV, 1, 0, ::kw::ByteBool)                                           \
    F(2, DruckeMengen, 0x80, ::kw::kFieldProjectMarker, ::kw::ByteBool)            \
    F(3, KtextDrucken, 0x80, ::kw::kFieldProjectMarker, ::kw::ByteBool)            \
    F(4, LTextDrucken, 0x80, ::kw::kFieldProjectMarker, ::kw::ByteBool)            \
    F(5, OZDrucken, 0x80, ::kw::kFieldProjectMarker, ::kw::ByteBool)               \
    F(6, StLBNrDrucken, 0x80, ::kw::kFieldProjectMarker, ::kw::ByteBool)           \
    F(7, KogrDruck, 0x80, ::kw::kFieldProjectMarker, ::kw::ByteBool)               \
    F(8, TeilmengenDruck, 0x80, ::kw::kFieldProjectMarker, ::kw::ByteBool)         \
    F(9, PreiseDrucken, 0x80, ::kw::kFieldProjectMarker, ::kw::ByteBool)           \
    F(10, UnformatiertDrucken, 0x80, ::kw::kFieldProjectMarker, ::kw::ByteBool)    \
    F(11, NurBieterAngaben, 0x80, ::kw::kFieldProjectMarker, ::kw::ByteBool)       \
    F(12, VollstaendigeOZ, 0x80, ::kw::kFieldProjectMarker, ::kw::ByteBool)        \
    F(13, OZvorHinweistexten, 0x80, ::kw::kFieldProjectMarker, ::kw::ByteBool)     \
    F(14, PersistentPrintedPreText, 0x80, ::kw::kFieldProjectMarker, ::kw::ByteBool) \
    F(15, Reserve, 1, 0, ::kw::ByteBool)                                           \
    F(16, KaMaschinen, 1, 0, ::kw::ByteBool)                                       \
    F(17, KaSonstige, 1, 0, ::kw::ByteBool)                                        \
    F(18, KaFremd, 1, 0, ::kw::ByteBool)                                           \
    F(19, LvNurTitelsummen, 0x80, ::kw::kFieldProjectMarker, ::kw::ByteBool)       \
    F(20, bFormFeedBG, 0x80, ::kw::kFieldProjectMarker, ::kw::ByteBool)            \
    F(21, DruckeMengenErmittlung, 0x80, ::kw::kFieldProjectMarker, ::kw::ByteBool) \
    F(22, LKTextDrucken, 0x80, ::kw::kFieldProjectMarker, ::kw::ByteBool)
// The switches come from the field list, and the member macro uses only type and name. Declaring
// the struct therefore applies none of the listed initial values; 0x80 and 1 come from the
// descriptors built from the same list. A switch can hold 0x80 besides its two ordinary states, so
// test for the marker before treating the byte as a yes.
struct LvDruckOptionen {
    // The order of the list alone fixes the position of a member; the offset written in each entry
    // does not move it. Inserting a switch in the middle shifts those behind it.
    KW_LVDRUCKOPTIONEN_FIELDS(KW_RECORD_MEMBER_)

    ByteBool& KaLohn() { return VollstaendigeOZ; }
    // Returns a reference to the same byte as OZvorHinweistexten, so a write through either name
    // changes both. Know which meaning applies to a record before setting one of them.
    ByteBool& KaMaterial() { return OZvorHinweistexten; }
    ByteBool& KaBauhilfsstoff() { return PersistentPrintedPreText; }
    // The byte named Reserve is in use through this accessor and cannot be given a new purpose.
    // Its initial value is 1, unlike the other three shared bytes, which start with the marker
    // 0x80.
    ByteBool& KaBetriebsstoff() { return Reserve; }
};
// With 23 bytes from offset 447 the switches end at 470, where KalkAktuell begins in the bill
// header.
static_assert(sizeof(LvDruckOptionen) == 23);
static_assert(offsetof(LvDruckOptionen, VollstaendigeOZ) == 12 && offsetof(LvDruckOptionen, LKTextDrucken) == 22);

// 224 times 8. The last field, SizePadding, starts at 1784 and brings the record to this size with
// its 8 bytes.
constexpr std::size_t kLvRecordSize = 1792;

// The bill-of-quantities header record (table 'A' of the bill database). Its field list gives
// the struct here and, in LvRecordLayout.h, the descriptors (initial values, markers, amounts)
// that the bill table and its record object read. Markers replaced before a write: Boolean
// 0x80, currency -1 (IdWae 0xFFFF), Ust/UstAbrechnung -1.0, OZSchrittweiteGT -1, empty
// PosMaske/GwlEinheit, an all-zero GUID.
#define KW_T_LV_FIELDS(F)                                                                          \
    F(0, Header, 0, 0, ::kw::TDbRecordHeader)                                                      \
    F(48, FId, ::kw::DK_L_NULL, 0, ::kw::le<std::int32_t>)                                         \
    F(52, SzPrj, 100000, 0, ::kw::le<std::int32_t>)                                                \
    F(56, IdCad, ::kw::DK_L_NULL, 0, ::kw::le<std::int32_t>)                                       \
    F(60, Reserve, 0, 0, ::kw::ByteArray<9>)                                                       \
    F(69, IdWae, 0xFFFF, 0, ::kw::le<std::uint16_t>)                                               \
    F(71, ForceTeilmengen, 1, 0, ::kw::ByteBool)                                                   \
    F(72, UseLongKT, 0x80, ::kw::kFieldProjectMarker, ::kw::ByteBool)                              \
    F(73, Datum, 0, 0, ::kw::le<std::int32_t>)                                                     \
    F(77, Reserve2, 0, 0, ::kw::ByteArray<10>)                                                     \
    F(87, Reserve3, 0, 0, ::kw::ByteArray<21>)                                                     \
    F(108, LBNr, "", 0, ::kw::ShortString<9>)                                                      \
    F(118, Reserve7, 0, 0, ::kw::ByteArray<21>)                                                    \
    F(139, IdLkt, ::kw::DK_L_NULL, 0, ::kw::le<std::int32_t>)                                      \
    F(143, Reserve4, 0, 0, ::kw::ByteArray<21>)                                                    \
    F(164, Summe, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                           \
    F(174, NachlassProz, 0.0, 0, ::kw::le<double>)                                                 \
    F(182, NachlassAbs, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                     \
    F(192, SumNachNL, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                       \
    F(202, SummePsch, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                       \
    F(212, Ust, -1.0, ::kw::kFieldProjectMarker, ::kw::le<double>)                                 \
    F(220, DvNr, "", 0, ::kw::ShortString<8>)                                                      \
    F(229, VergabeNr, "", 0, ::kw::ShortString<15>)                                                \
    F(245, Status, 'N', 0, char)                                                                   \
    F(246, KalkStatus, 'N', 0, char)                                                               \
    F(247, LvArt, ' ', 0, char)                                                                    \
    F(248, AngVerfahren, 'P', 0, char)                                                             \
    F(249, KalkVerfahren, 'Z', 0, char)                                                            \
    F(250, LvForm, 'S', 0, char)                                                                   \
    F(251, Aktuell, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                         \
    F(261, Budget, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                          \
    F(271, SchaetzSum, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                      \
    F(281, VergabeSum, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                      \
    F(291, NachtragsSum, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                    \
    F(301, ZahlungsSum, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                     \
    F(311, Prognose, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                        \
    F(321, GepruefteSum, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                    \
    F(331, Abgerechnet, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                     \
    F(341, AngebotsSum, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                     \
    F(351, xSkonto, 0.0, 0, ::kw::le<double>)                                                      \
    F(359, xSkontofrist, 0, 0, ::kw::le<std::int32_t>)                                             \
    F(363, ZKosten, 0.0, KW_LV_AMOUNT_, ::kw::TArray6OfWaeBetrag)                                  \
    F(423, GkAnteilProz, 0.0, 0, ::kw::le<double>)                                                 \
    F(431, KNFZeit, 0.0, 0, ::kw::le<double>)                                                      \
    F(439, KNFMaterial, 0.0, 0, ::kw::le<double>)                                                  \
    F(447, Druckoptionen, 0, 0, ::kw::LvDruckOptionen)                                             \
    F(470, KalkAktuell, 1, 0, ::kw::ByteBool)                                                      \
    F(471, PosMaske, "", ::kw::kFieldProjectMarker, ::kw::ShortString<20>)                         \
    F(492, EPGenauigkeit, 2, 0, std::uint8_t)                                                      \
    F(493, xSchrittweite, 1, 0, std::uint8_t)                                                      \
    F(494, PreisAnteile, 0, 0, std::uint8_t)                                                       \
    F(495, AutoMenge, 0, 0, ::kw::ByteBool)                                                        \
    F(496, Autocalc, 1, 0, ::kw::ByteBool)                                                         \
    F(497, Ausgelagert, 0, 0, ::kw::ByteBool)                                                      \
    F(498, LVWaehrung, 1, 0, ::kw::TWaehrungstyp)                                                  \
    F(499, Zugriffsrecht, 'S', 0, char)                                                            \
    F(500, Passwort, 0, 0, ::kw::PasswortArray)                                                    \
    F(533, Zeilenart, '9', 0, char)                                                                \
    F(534, VergabeArt, 'N', 0, char)                                                               \
    F(535, ErDatum, 0, 0, ::kw::le<std::int32_t>)                                                  \
    F(539, ErUhrzeit, 0, 0, ::kw::le<std::int32_t>)                                                \
    F(543, ZusEnde, 0, 0, ::kw::le<std::int32_t>)                                                  \
    F(547, AbgabeOrt, "", 0, ::kw::ShortString<60>)                                                \
    F(608, AusfBeginn, 0, 0, ::kw::le<std::int32_t>)                                               \
    F(612, AusfEnde, 0, 0, ::kw::le<std::int32_t>)                                                 \
    F(616, OZSchrittweiteGT, -1, ::kw::kFieldProjectMarker, ::kw::TSmallIntArray10)                \
    F(636, OZAutoNumGT, 0x80, ::kw::kFieldProjectMarker, ::kw::TBoolArray10)                       \
    F(646, useKatOZ, 0x80, ::kw::kFieldProjectMarker, ::kw::ByteBool)                              \
    F(647, unterschrift, 0x80, ::kw::kFieldProjectMarker, ::kw::ByteBool)                          \
    F(648, lohnmaterial, 0x80, ::kw::kFieldProjectMarker, ::kw::ByteBool)                          \
    F(649, deckblatt, 1, 0, ::kw::ByteBool)                                                        \
    F(650, OZDurchNumGT, 0, 0, ::kw::TBoolArray10)                                                 \
    F(660, ProzGesamt, 0.0, 0, ::kw::le<double>)                                                   \
    F(668, KontrollID, 0, 0, ::kw::le<std::int32_t>)                                               \
    F(672, MittelwerteGebildet, 0, 0, ::kw::ByteBool)                                              \
    F(673, AngebotsmengenGleichLvMengen, 1, 0, ::kw::ByteBool)                                     \
    F(674, eLose, 0, 0, ::kw::ByteBool)                                                            \
    F(675, mLose, 0, 0, ::kw::ByteBool)                                                            \
    F(676, aLose, 0, 0, ::kw::ByteBool)                                                            \
    F(677, AbnahmeDatum, 0, 0, ::kw::le<std::int32_t>)                                             \
    F(681, GwlDauer, 0, 0, ::kw::le<std::int32_t>)                                                 \
    F(685, GwlEinheit, "Months", 0, ::kw::ShortString<6>)                                          \
    F(692, GwlEnde, 0, 0, ::kw::le<std::int32_t>)                                                  \
    F(696, NachtrNr, 0, 0, ::kw::le<std::int16_t>)                                                 \
    F(698, NachtrPhase, ' ', 0, char)                                                              \
    F(699, LBArt, 'P', 0, char)                                                                    \
    F(700, EinzelkostenSum, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                 \
    F(710, Reserve5, 0, 0, ::kw::ByteArray<10>)                                                    \
    F(720, ZeitAufwand, 0.0, 0, ::kw::le<double>)                                                  \
    F(728, VergabeSumBrutto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                \
    F(738, NachtragsSumBrutto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                              \
    F(748, ZahlungsSumBrutto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                               \
    F(758, AbgerechnetBrutto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                               \
    F(768, AktuellBrutto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                   \
    F(778, PrognoseBrutto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                  \
    F(788, UstAbrechnung, -1.0, ::kw::kFieldProjectMarker, ::kw::le<double>)                       \
    F(796, Reserve6, 0, 0, ::kw::ByteArray<10>)                                                    \
    F(806, Name, "", 0, ::kw::ShortString<20>)                                                     \
    F(827, SpecialType, 0, 0, ::kw::TAwardInfoSpecialType)                                         \
    F(828, CONo, 0, 0, ::kw::le<std::int32_t>)                                                     \
    F(832, COStatus, 0, 0, ::kw::TCOStatus)                                                        \
    F(833, BudgetBrutto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                    \
    F(843, SchaetzSumBrutto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                \
    F(853, GepruefteSumBrutto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                              \
    F(863, AngebotsSumBrutto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                               \
    F(873, VergabeSumInclNachlass, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                          \
    F(883, VergabeSumInclNachlassBrutto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                    \
    F(893, BudgetExclVergabeSumInclNachlass, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                \
    F(903, BudgetExclVergabeSumInclNachlassBrutto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)          \
    F(913, PrognoseExclVergabeSumInclNachlass, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)              \
    F(923, PrognoseExclVergabeSumInclNachlassBrutto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)        \
    F(933, ProzVergabeSumInclNachlassToBudget, 0.0, 0, ::kw::le<double>)                           \
    F(941, ProzAbgerechnetToVergabeSumInclNachlass, 0.0, 0, ::kw::le<double>)                      \
    F(949, BudgetExclAbgerechnet, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                           \
    F(959, ProzBudgetExclAbgerechnetToBudget, 0.0, 0, ::kw::le<double>)                            \
    F(967, ProzPrognoseToBudget, 0.0, 0, ::kw::le<double>)                                         \
    F(975, AktuellExclNachlassExclSkonto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                   \
    F(985, AktuellExclNachlassExclSkontoBrutto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)             \
    F(995, SkontoValue, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                     \
    F(1005, SkontoValueBrutto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                              \
    F(1015, PrognoseAuftrag, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                \
    F(1025, PrognoseAuftragBrutto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                          \
    F(1035, PrognoseAuftragInclNachlass, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                    \
    F(1045, PrognoseAuftragInclNachlassBrutto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)              \
    F(1055, NotContractedNachtrag, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                          \
    F(1065, NotContractedNachtragBrutto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                    \
    F(1075, NotContractedNachtragInclNachlass, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)              \
    F(1085, NotContractedNachtragInclNachlassBrutto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)        \
    F(1095, markiert, 0, 0, ::kw::ByteBool)                                                        \
    F(1096, CtlgAssignCode1, "", 0, ::kw::ShortString<50>)                                         \
    F(1147, CtlgAssignCode2, "", 0, ::kw::ShortString<50>)                                         \
    F(1198, CtlgAssignCode3, "", 0, ::kw::ShortString<50>)                                         \
    F(1249, CtlgAssignCode4, "", 0, ::kw::ShortString<50>)                                         \
    F(1300, CtlgAssignCode5, "", 0, ::kw::ShortString<50>)                                         \
    F(1351, CtlgAssignCode6, "", 0, ::kw::ShortString<50>)                                         \
    F(1402, CtlgAssignCode7, "", 0, ::kw::ShortString<50>)                                         \
    F(1453, CtlgAssignCode8, "", 0, ::kw::ShortString<50>)                                         \
    F(1504, CtlgAssignCode9, "", 0, ::kw::ShortString<50>)                                         \
    F(1555, CtlgAssignCode10, "", 0, ::kw::ShortString<50>)                                        \
    F(1606, GUID, 0, ::kw::kFieldProjectMarker, ::kw::LeGuid)                                      \
    F(1622, Abzuege1Netto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                  \
    F(1632, Abzuege2Netto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                  \
    F(1642, Abzuege1Brutto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                 \
    F(1652, Abzuege2Brutto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                 \
    F(1662, CashDiscount, 3, 0, ::kw::TCashDiscountArray)                                          \
    F(1713, LktCode, "", 0, ::kw::ShortString<30>)                                                 \
    F(1744, kumFreigabeExclSkonto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                          \
    F(1754, kumFreigabeExclSkontoBrutto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                    \
    F(1764, GewaehrFreigabe, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                                \
    F(1774, GewaehrFreigabeBrutto, 0.0, KW_LV_AMOUNT_, ::kw::t_WaeBetrag)                          \
    F(1784, SizePadding, 0, 0, ::kw::ByteArray<8>)
// Every amount of the bill header: converted by the currency pass, currency -1 filled before a write.
#define KW_LV_AMOUNT_ (::kw::kFieldAmount | ::kw::kFieldCurrencyMarker)

// One field list feeds both this struct and the descriptors, so names, types and offsets cannot
// drift apart. Add a field by taking bytes from a reserve or from the padding, and give the list
// its true offset, since the struct ignores the number.
struct t_Lv_DB_VERSION_201601 {
    // Each entry becomes one member: F(69, IdWae, 0xFFFF, ...) turns into a 16-bit le field named
    // IdWae, and the offset, initial value and flags are dropped here. KW_LV_AMOUNT_ may be
    // defined after the list because a macro is resolved where the list is expanded. The type
    // comes last and is taken as the variable argument, so a type containing a comma would still
    // arrive whole.
    KW_T_LV_FIELDS(KW_RECORD_MEMBER_)

    void SetId(std::int32_t value) {
        // Skips the store when the id is unchanged. Only FId is touched; the record header, with
        // its length and modification data, stays as it was.
        if (FId.get() != value) FId = value;
    }
    // Zeroes the whole record, header included, which is not the same as the initial values of the
    // list. FId becomes 0 and not DK_L_NULL, a switch such as UseLongKT becomes false and not the
    // marker 0x80, and IdWae becomes 0 and not 0xFFFF. Those fields then no longer count as unset,
    // so the listed initial values must be applied afterwards where they matter. The cast to void*
    // states that the raw write over a class type is intended.
    void Clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
    // Copies the complete record including header and id, so the target becomes the same record
    // and not a new one with equal contents.
    void Assign(const t_Lv_DB_VERSION_201601& value) {
        // memmove permits the source and target to overlap, so assigning a record to itself is
        // harmless; memcpy would not allow that.
        std::memmove(static_cast<void*>(this), &value, sizeof *this);
    }
};
// Checks the sum of the whole list: a field with a wrong width anywhere changes the total. Two
// opposite errors could cancel out, which is why offsets are checked as well.
static_assert(sizeof(t_Lv_DB_VERSION_201601) == kLvRecordSize && offsetof(t_Lv_DB_VERSION_201601, FId) == 48);
// Two anchor points inside the record, so a shift before either of them is noticed even if a later
// field makes up for it in the total.
static_assert(offsetof(t_Lv_DB_VERSION_201601, Druckoptionen) == 447 &&
              offsetof(t_Lv_DB_VERSION_201601, CashDiscount) == 1662);
// 1792 = 224 * 8. The rule still protects the record if kLvRecordSize is changed along with the
// list.
KW_RECORD_SIZE_DIV8(t_Lv_DB_VERSION_201601);

// General print options (in memory).
struct t_DruckOptionen {
    bool Linien = false;
    bool Rahmen = false;
    double RandLinks = 0;
    double RandRechts = 0;
    double RandOben = 0;
    double RandUnten = 0;
    TDateTime Datum = 0;
    // The std::string type does not enforce this limit; code that fills the field has to keep it.
    std::string Kommentar;  // at most 80 characters
    std::string FormularDatei;
    std::string AusgabeDatei;
    std::int32_t SeiteVon = 0;
    std::int32_t SeiteBis = 0;
    char Delimiter = 0;
    bool minRand = false;
    bool RtfGraphikLinien = false;
    std::int32_t qDruckWeg = 0;
    std::int32_t qSeitennummer = 0;
    bool MarkiereClipping = false;
    // The margins are compared as exact doubles, so values reached by different calculations, such
    // as 0.1 + 0.2 against 0.3, make the options unequal.
    friend bool operator==(const t_DruckOptionen&, const t_DruckOptionen&) = default;
};

// Keeps the four version numbers both as integers and as text. Nothing in the struct links the two
// forms, so whoever changes a number must update its text as well.
struct t_Version {
    le<std::int32_t> MainVersion;
    le<std::int32_t> MinorVersion;
    le<std::int32_t> Release;
    le<std::int32_t> Build;
    // Twelve characters hold any 32-bit number in decimal: the longest, -2147483648, has eleven.
    string12 sMainVersion;
    string12 sMinorVersion;
    string12 sRelease;
    string12 sBuild;
    string20 Text;
    string12 sProduktVersion;
};
// 16 bytes of numbers, four texts of 13 bytes, one of 21 and one of 13: 16 + 52 + 21 + 13 = 102.
static_assert(sizeof(t_Version) == 102);
static_assert(offsetof(t_Version, sMainVersion) == 16 && offsetof(t_Version, Text) == 68);
static_assert(offsetof(t_Version, sProduktVersion) == 89);

// State of the last report run; its fields belong to the report module.
struct TDruckLastID {
    // Carried as opaque bytes. Copy the block as a whole, and leave its length alone, since the
    // static_assert below fixes it at 346.
    std::uint8_t Daten[346];
};
static_assert(sizeof(TDruckLastID) == 346);

struct TLastOpenWindowsRec {
    // Comparison of this struct depends on the order of the list: the same windows in another
    // order make two records unequal, so keep the sorting when adding an entry.
    std::vector<std::string> LastOpenWindows;  // kept sorted by its owner
    bool isLastOpenWindowsOpening = false;
    // Starts with the tree view, which is also ordinal 0 of TdefOpenUI.
    TdefOpenUI NextUI = TdefOpenUI::uiTree;
    friend bool operator==(const TLastOpenWindowsRec&, const TLastOpenWindowsRec&) = default;
};

// Switches and colours of the text comparison view; fields belong to that view.
struct TTextDiffOptions {
    // Opaque here like TDruckLastID; the 38 bytes have no byte order or types that this level
    // could interpret.
    std::uint8_t Daten[38];
};
static_assert(sizeof(TTextDiffOptions) == 38);

// Holds the first and the last measurement with user, machine and start time, plus a separate
// Duration. The durations are independent fields, and nothing here derives one from the others.
struct TProjectMonitorInfo {
    std::string FirstUser;
    std::string FirstMachine;
    TDateTime FirstStart = 0;
    // 64 bits wide because a 32-bit count of milliseconds overflows after about 24.8 days.
    std::int64_t FirstDuration = 0;  // ms
    std::string LastUser;
    std::string LastMachine;
    TDateTime LastStart = 0;
    std::int64_t LastDuration = 0;  // ms
    std::int64_t Duration = 0;      // ms
    friend bool operator==(const TProjectMonitorInfo&, const TProjectMonitorInfo&) = default;
};

// Ten single-byte settings, so the struct has neither padding nor byte-order concerns. A setting
// wider than one byte would introduce both unless it uses an le type.
struct THalderLktImportParams {
    ByteBool LktAbgleich;
    ByteBool KWCadLktImpRohbau;
    ByteBool KWCadLktImpUpdateAll;
    ByteBool KWCadLktImpAusbau;
    ByteBool KWCadLktImpOnlyAssignedFreeStruct;
    ByteBool KWCadLktImpAddUserVars;
    ByteBool KWCadLktImpOnlyVisibleLayer;
    // The one member that is not a switch: it takes the three values of TUseStructDef, so do not
    // handle the ten bytes as a uniform array of Booleans.
    TUseStructDef KWCadLktImpUseStructDef;
    ByteBool KWCadLktImpUseBEZR;
    ByteBool KWCadLktImpZeichenstile;
};
// Pins the enumeration to byte 7, so exchanging it with a neighbouring switch of the same size is
// noticed although the total stays 10.
static_assert(sizeof(THalderLktImportParams) == 10 && offsetof(THalderLktImportParams, KWCadLktImpUseStructDef) == 7);

// The record of the currency table: header and 143 bytes of currency data (layout of the
// table layer). Records differ when any byte after the header differs.
constexpr std::size_t kWaehrungRecordSize = 191;
// True means different, the reverse of operator==. The untyped pointers carry no size, so both
// must point to complete records of 191 bytes, that is 48 for the header and 143 for the currency
// data.
bool WaehrungRecordsDiffer(const void* a, const void* b);

// Lets the embedding code phrase the message naming the user who holds a database lock.
using TOnGetDbLockedStringEvent = void (*)(const std::int32_t nDbHandle, const std::int32_t lUserID,
                                           std::string& spString, bool& bRetryCancel);

// --- equality (byte ranges as stored; "after header" = from byte 48) ---------------------

bool operator==(const TDbCoreHeader& a, const TDbCoreHeader& b);
// Declaring == is enough for != as well, because C++20 rewrites a != b as the negated ==. Stored
// structs have no comparison of their own, so a new record type needs a declaration here before it
// can be compared.
bool operator==(const TDbRecordHeader& a, const TDbRecordHeader& b);
bool operator==(const t_Recht& a, const t_Recht& b);
bool operator==(const t_Gruppe& a, const t_Gruppe& b);
bool operator==(const TDruckLastID& a, const TDruckLastID& b);
// By bytes, an amount of 0.0 and one of -0.0 count as different, and equal numbers in different
// currencies are different too.
bool operator==(const t_WaeBetrag& a, const t_WaeBetrag& b);
bool operator==(const t_Version& a, const t_Version& b);
bool operator==(const LvDruckOptionen& a, const LvDruckOptionen& b);
bool operator==(const TCashDiscDays& a, const TCashDiscDays& b);
bool operator==(const TCashDiscount& a, const TCashDiscount& b);
bool operator==(const t_Lv_DB_VERSION_201601& a, const t_Lv_DB_VERSION_201601& b);
bool operator==(const t_DbInfo& a, const t_DbInfo& b);
bool operator==(const TTextDiffOptions& a, const TTextDiffOptions& b);
// t_Index is an in-memory struct with a pointer. Its layout depends on the platform and, unlike
// the stored records, has no size check.
bool operator==(const t_Index& a, const t_Index& b);
bool operator==(const TShortText& a, const TShortText& b);
bool operator==(const TCtlgDefinition& a, const TCtlgDefinition& b);
// Covers a pair of records with two headers, the second starting at offset 424, so a range counted
// from byte 48 of the pair would still include the header of the text.
bool operator==(const TCtlgDefinitionData& a, const TCtlgDefinitionData& b);
bool operator==(const THalderLktImportParams& a, const THalderLktImportParams& b);

}  // namespace kw
