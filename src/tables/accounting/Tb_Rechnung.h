// The invoices, part invoices and payment requests under the contracts of a bill, in the
// quantities-and-billing database (dfLvEx): keys, defaults (the billing module of the running
// program), the net and gross amounts derived from the VAT rate before every write, the currency
// fill, the upgrade of old stored records, integrity checks, and the delete of an invoice with
// its deductions and texts (its sheets and measurements lose it). A table object and the cascade
// routine are used by one thread; the cascade reaches GlobalDbLvEx and GlobalDbTexte.
#pragma once

#include <cstdint>

#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

// The record interface of an invoice.
inline constexpr GUID kIAvaRechnungRecordGuid = MakeGuid("{8BDD90E1-D80B-4C22-8237-BC62ADA5620F}");

inline constexpr char kTbRechnungLetter = 'F';

#define KW_TRECHNUNG_FIELDS(F)                                                                   \
    F(0, Header, 0, 0, TDbRecordHeader)                                                          \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                                                    \
    F(52, IdVertrag, DK_L_NULL, 0, le<std::int32_t>)                                             \
    F(56, Rechnungstyp, ' ', 0, char)                                                            \
    F(57, Zahlungstyp, ' ', 0, char)                                                             \
    F(58, Werte1, 0, 0, ByteArray<2>)                                                            \
    F(60, Wert2, 0, 0, le<std::int32_t>)                                                         \
    F(64, Text1, "", 0, ShortString<16>)                                                         \
    F(81, Werte3, 0, 0, ByteArray<22>)                                                           \
    F(103, MwStSatz, 0.0, 0, le<double>)                                                         \
    F(111, Betrag1to25, 0.0, kFieldAmount | kFieldCurrencyMarker, std::array<t_WaeBetrag, 25>)   \
    F(361, IdLv, DK_L_NULL, 0, le<std::int32_t>)                                                 \
    F(365, IdProjekt, DK_L_NULL, 0, le<std::int32_t>)                                            \
    F(369, SzLv, 65534, 0, le<std::uint16_t>)                                                    \
    F(371, SzVertrag, 65534, 0, le<std::uint16_t>)                                               \
    F(373, IdRechnungRef, DK_L_NULL, 0, le<std::int32_t>)                                        \
    F(377, Flag1, 0, 0, std::uint8_t)                                                            \
    F(378, RechModul, 'A', 0, char)                                                              \
    F(379, Werte4, 0, 0, ByteArray<33>)                                                          \
    F(412, Betrag26to32, 0.0, kFieldAmount | kFieldCurrencyMarker, std::array<t_WaeBetrag, 7>)   \
    F(482, Werte5, 0, 0, ByteArray<12>)                                                          \
    F(494, Text2, "", 0, ShortString<255>)                                                       \
    F(750, Text3, "", 0, ShortString<255>)                                                       \
    F(1006, Betrag33, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)                     \
    F(1016, Werte6, 0, 0, ByteArray<81>)                                                         \
    F(1097, Betrag34, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)                     \
    F(1107, Betrag35, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)                     \
    F(1117, Skonto, 3, 0, TCashDiscountArray)                                                    \
    F(1168, Text4, "", 0, ShortString<80>)                                                       \
    F(1249, Betrag36, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)                     \
    F(1259, Reserve, 0, 0, ByteArray<5>)
KW_RECORD(TRechnungRecord, 1264, KW_TRECHNUNG_FIELDS);

// Amount aNumber (1 to 36) of the invoice, as the system numbers them; nil for another number.
t_WaeBetrag* RechnungBetrag(TRechnungRecord& r, int aNumber);

// '1' Id; '2' contract and number in the contract; '3' project, bill and number in the bill;
// '4' bill and number; '5' the reference.
inline constexpr auto kRechnungKeys = MakeRecordKeys<TRechnungRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyNumber("IdVertrag", 11), KeyNumber("SzVertrag", 6)),
    KeyIndex('3', KeyNumber("IdProjekt", 11), KeyNumber("IdLv", 11), KeyNumber("SzLv", 6)),
    KeyIndex('4', KeyNumber("IdLv", 11), KeyNumber("SzLv", 6)),
    KeyIndex('5', KeyNumber("IdRechnungRef", 11)));
static_assert(kRechnungKeys.LenIndex('2') == 17 && kRechnungKeys.LenIndex('3') == 28 &&
              kRechnungKeys.LenIndex('4') == 17 && kRechnungKeys.MaxIndex() == '5');

// Records stored before this version are refused: the step to it fails every record its
// predecessor leaves (477 bytes, longer than the 474 it accepts).
inline constexpr std::int32_t kRechnungOldestVersion = 801;
// The billing modules of RechModul.
inline constexpr char kRechModulTorvik = 'A';
inline constexpr char kRechModulSarvo = 'B';
// The kind of the invoice's texts and deductions.
inline constexpr char kRechnungKind = 'R';

// Invoices (letter 'F').
class TTbRechnung : public TLayoutTable<TRechnungRecord, kRechnungKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbRechnung"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbRechnung(aDb, aTyp, aDbLen, aTbLen);
    }

    // The field list's initial values; RechModul kRechModulSarvo when the running module is
    // Sarvo, else kRechModulTorvik.
    void InitRecord(void* aDaten) override { InitRecordOf(aDaten, TbRecLen()); }
    static void InitRecordOf(void* aDaten, std::int32_t aSize);
    // Every amount currency that is -1 takes the currency of the database's folder; then the
    // net amounts Betrag34 and Betrag35 := Betrag7 and Betrag8 divided by f, the gross Betrag36
    // := Betrag27 times f (f = MwStSatz / 100 + 1; only the values, the currencies stay); then
    // the base.
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // Deletes invoice aFilterKey on aIndex: when aFilterKey is a whole index-'1' key (the Id;
    // also of an invoice already gone) its deductions (kind kRechnungKind) and texts go and its
    // sheets, measurements and formula lines lose it; then the record itself, whose delete alone decides the
    // result: a failing step never stops it. An empty key or one starting with the fill
    // character deletes nothing and gives false.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // kCurrencyConvertVersion: every amount through the database's AssignCurrency. Below the
    // database's version: records before kRechnungOldestVersion are refused (RefuseRecordVersion);
    // below 802, 803 and 805 a shorter legacy record grows to 1061, 1213 and 1221 bytes (the
    // net amounts, cash discounts, moved text and gross amount filled in). Otherwise true.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // The Id against the predecessor's, the references and the three codes; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

    // The derivation of ValidateRecordBeforeUpdate on r. A VAT rate of -100 % (f = 0) gives net
    // amounts of 0.0 instead of a division by zero.
    static void DeriveNetAndGross(TRechnungRecord& r);

protected:
    ~TTbRechnung() override = default;
};

extern const TStdTBClassInfo kTTbRechnungClass;

// Deletes every invoice aFilterKey selects on aIndex in GlobalDbLvEx, each through its cascade.
// True when all went (also for none, and for an empty or fill-led key, which deletes nothing);
// false when a delete failed or the database is not open.
bool DeleteAllRechnung(char aIndex, const string255& aFilterKey);

}  // namespace kw
