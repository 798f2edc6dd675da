// The formula lines of the formula database (dfAnsatz): one line of a quantity calculation per
// record, with its 70-character formula text, line code, sign and sheet number, owned by a
// position, measurement, partial quantity, variable or component and referring to a
// measurement and an invoice. Their keys, defaults, number format, upgrades and integrity
// checks, and the routines the owners' cascades call. Table objects and routines are used by
// one thread; the routines reach the process-wide database GlobalDbAnsatz.
#pragma once

#include <cstdint>

#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "components/FormulaNumberFormat.h"
#include "core/LayoutTable.h"

namespace kw {

inline constexpr char kTbRebAnsatzLetter = 'A';
// The record length of every record of the formula database.
inline constexpr std::int32_t kAnsatzDbRecLen = 4149;
// The sheet-numbering owner of a line not yet assigned one.
inline constexpr std::int32_t kBlattNrBezugNotSet = DK_L_NULL - 1;
// A line's number within its owner before it is numbered.
inline constexpr std::uint16_t kRebAnsatzNotNumbered = 65534;
// The record interface of a formula line (our own identifier).
inline constexpr GUID kIAvaRebAnsatzRecordGuid = MakeGuid("{6C1B2E47-93D5-4A8E-B0F2-58D7C4A19E36}");

inline constexpr char kRebAnsatzKzBezugCodes[] =
    "L=Vergabemenge-LVPos, V=Prognosemenge-LVPos, A=Aufmassmenge,S=Aufmass,O=Vergabe-Teilmenge, "
    "P=Prognose-Teilmenge, T=Abrechnungs-Teilmenge,X=Neutral zu IdBezug DK_L_NULL-1,0=CAD-Variable, "
    "1=Lkt-Variable, 2=BT-Variable, 3=TM-Variable,4=LvTM-Variable,6=Bauteil/Beschreibung";
inline constexpr char kRebAnsatzKzCodes[] =
    "*=Kommentar,H=Hilfswert,V=vorläufige Menge,L=Löschkennzeichen,E=E,P=Positionssumme,"
    "Z=Zwischensumme,1=1,2=2,3=3,4=4,5=5";
inline constexpr char kRebAnsatzVorzeichenCodes[] = "+=Plus,-=Minus";

// Zahl1..Zahl4 are kept as their four stored bytes: this table only clears and copies them.
#define KW_TREBANSATZ_FIELDS(F)                                  \
    F(0, Header, 0, 0, TDbRecordHeader)                          \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                    \
    F(52, IdBezug, DK_L_NULL, 0, le<std::int32_t>)               \
    F(56, KzBezug, DK_FILL_CHAR, 0, char)                        \
    F(57, SzBezug, kRebAnsatzNotNumbered, 0, le<std::uint16_t>)  \
    F(59, KZ, ' ', 0, char)                                      \
    F(60, Zeile, "", 0, ShortString<12>)                         \
    F(73, Vorzeichen, ' ', 0, char)                              \
    F(74, Zahl1, 0, 0, ByteArray<4>)                             \
    F(78, Zahl2, 0, 0, ByteArray<4>)                             \
    F(82, Einheit, "", 0, ShortString<3>)                        \
    F(86, Zahl3, 0, 0, ByteArray<4>)                             \
    F(90, Zahl4, 0, 0, ByteArray<4>)                             \
    F(94, Ansatz, 0, 0, ByteArray<70>)                           \
    F(164, BlattNr, "", 0, ShortString<7>)                       \
    F(172, Text1, "", 0, ShortString<20>)                        \
    F(193, IdDrawing, DK_I_NULL, 0, le<std::int16_t>)            \
    F(195, IdEntity, DK_L_NULL, 0, le<std::int32_t>)             \
    F(199, IdAufmass, DK_L_NULL, 0, le<std::int32_t>)            \
    F(203, NrAufmass, kRebAnsatzNotNumbered, 0, le<std::uint16_t>) \
    F(205, IdRechnung, DK_L_NULL, 0, le<std::int32_t>)           \
    F(209, IdBlattNrBezug, kBlattNrBezugNotSet, 0, le<std::int32_t>) \
    F(213, Kz2, ' ', 0, char)                                    \
    F(214, Reserve1, 0, 0, ByteArray<2>)
KW_RECORD(TRebAnsatzRecord, 216, KW_TREBANSATZ_FIELDS);

// Index '3' and the sheet number of '5' are formatted by the module hook (see KeyString);
// their key fields are decoded from the key as texts.
inline constexpr auto kRebAnsatzKeys = MakeRecordKeys<TRebAnsatzRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyNumber("IdBezug", 11), KeyChar("KzBezug"), KeyNumber("SzBezug", 6)),
    KeyIndex('3', KeyText("BlattNr", 7)),
    KeyIndex('4', KeyNumber("IdRechnung", 11)),
    KeyIndex('5', KeyNumber("IdBlattNrBezug", 11), KeyChar("KzBezug"), KeyText("BlattNr", 7)));
static_assert(kRebAnsatzKeys.LenIndex('2') == 18 && kRebAnsatzKeys.LenIndex('3') == 7 &&
              kRebAnsatzKeys.LenIndex('5') == 19);

// Formula lines (letter 'A', 216 bytes).
class TTbRebAnsatz : public TFormulaNumberFormat<TLayoutTable<TRebAnsatzRecord, kRebAnsatzKeys>> {
public:
    using TFormulaNumberFormat::TFormulaNumberFormat;
    const char* ClassName() override { return "TTbRebAnsatz"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbRebAnsatz(aDb, aTyp, aDbLen, aTbLen);
    }
    // '3': the sheet number through ModulFormatKeyText (width 7, flag 0); '5': the
    // sheet-numbering owner, the owner kind and that sheet number; the others from the key list.
    string255 KeyString(char aIndex) override;
    // Index '1' numbers through the base; any other index returns aKey unchanged.
    string255 GetNewKey(void* aDaten, char aIndex, const string255& aKey) override;
    // A sheet-numbering owner not yet set (kBlattNrBezugNotSet) becomes GetIdBlattNrBezug of the
    // owner kind; a line code other than ' ', '*', '1'..'5', 'H', 'L', 'P', 'V', 'Z' becomes ' '.
    // Then the formula text into German separators (once per write) and the base.
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // The base copy; a record handed to the caller shows its formula text in the locale's
    // separators.
    void DataMove(void* aDbRecord, void* aTbRecord, bool bToTable, char aIndex) override;
    // Upgrades a record stored before the database's version, in its legacy form (5-byte
    // header): the fields added since then are placed where the current layout puts them
    // (sheet number up to 760, text and CAD entity up to 768, the CAD drawing before the entity
    // below 775, measurement below 782, its number below 786, invoice below 787, sheet-numbering
    // owner below 799, code and reserve below 802). Every step expects the stored length the
    // version before it had; any other length is refused (RefuseRecordVersion), a record longer
    // than the last legacy form also fails the assertion "invalid record length".
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // The Id, the owner by its kind, the codes and the CAD, measurement and invoice references;
    // results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

    // For an owner kind 'A', 'L', 'O', 'P', 'S', 'T' or 'V': the Id of the bill of quantities
    // the host has open (TransferRecords). Any other kind, no host, no open bill or a bill
    // without an Id: kBlattNrBezugNotSet.
    static std::int32_t GetIdBlattNrBezug(char AKz);
    // The number (SzBezug) of the owner's last line on index '2'; 0 when it has none, and for a
    // null owner Id (whose key would select every line).
    std::uint16_t GetGreatestSzBezug(std::int32_t AIdBezug, char AKzBezug);

protected:
    ~TTbRebAnsatz() override = default;
    // The 70 characters of Ansatz, up to the first NUL (the array has no length byte).
    void SwapFormulaText(std::uint8_t* aRecord, std::size_t aSize, TNumberTextSwap aSwap) override;
    std::size_t CallerRecordSize() override { return sizeof(TRebAnsatzRecord); }
};

extern const TStdTBClassInfo kTTbRebAnsatzClass;

// Deletes every formula line aFilterKey selects on aIndex (on GlobalDbAnsatz). True unless a
// delete failed; an empty key or one starting with the fill character deletes nothing and gives
// true.
bool DeleteAllRebAnsatz(char aIndex, const string255& aFilterKey);

// Every formula line of GlobalDbAnsatz whose invoice key (index '4') starts with aKey loses its
// invoice (IdRechnung null), last one first, under the database's write lock. True when none is
// left; false when a line written back still matches (its write did not go through) or the
// database is not open. An empty key or one starting with the fill character (lines without an
// invoice) changes nothing: true.
bool ClearRebAnsatzRechnung(const string255& aKey);

}  // namespace kw
