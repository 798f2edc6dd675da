// The contracts awarded for a bill of quantities, in the quantities-and-billing database
// (dfLvEx): keys, defaults, the warranty-unit rule applied after every read and before every
// write, the currency fill, the upgrade of old stored records, integrity checks, and the delete
// of a contract with its invoices, texts and deductions (its measurements lose it). A table
// object and the cascade routine are used by one thread; the cascade reaches the process-wide
// databases (GlobalDbLvEx, GlobalDbTexte).
#pragma once

#include <cstdint>

#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

// The record interface of a contract.
inline constexpr GUID kIAvaVertragRecordGuid = MakeGuid("{4605B3B0-0CC4-4BD7-A6F2-8DF2A00E68A5}");

inline constexpr char kTbVertragLetter = 'E';

// The warranty units as the award information writes them; a stored unit is cut to 6 bytes.
inline constexpr char kWarrUnitYears[] = "Years";
inline constexpr char kWarrUnitMonths[] = "Months";
// Above this many years a warranty is taken to be counted in months.
inline constexpr std::uint16_t kWarrMaxYears = 10;

#define KW_TVERTRAG_FIELDS(F)                                                       \
    F(0, Header, 0, 0, TDbRecordHeader)                                             \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                                       \
    F(52, IdVertragRef, DK_L_NULL, 0, le<std::int32_t>)                             \
    F(56, IdProjekt, DK_L_NULL, 0, le<std::int32_t>)                                \
    F(60, SzPrj, 65534, 0, le<std::uint16_t>)                                       \
    F(62, IdLv, DK_L_NULL, 0, le<std::int32_t>)                                     \
    F(66, SzLv, 65534, 0, le<std::uint16_t>)                                        \
    F(68, IdFormularsatz, DK_L_NULL, 0, le<std::int32_t>)                           \
    F(72, IdHauptauftrag, DK_L_NULL, 0, le<std::int32_t>)                           \
    F(76, IdRef1, DK_L_NULL, 0, le<std::int32_t>)                                   \
    F(80, IdRef2, DK_L_NULL, 0, le<std::int32_t>)                                   \
    F(84, IdWaehrung, -1, 0, le<std::int32_t>)                                      \
    F(88, Werte1, 0, 0, ByteArray<21>)                                              \
    F(109, Auftragsart, ' ', 0, char)                                               \
    F(110, Betrag1, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)          \
    F(120, Betrag2, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)          \
    F(130, Werte2, 0, 0, ByteArray<49>)                                             \
    F(179, Betrag3, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)          \
    F(189, Werte3, 0, 0, ByteArray<8>)                                              \
    F(197, WarrDur, 0, 0, le<std::uint16_t>)                                        \
    F(199, Werte4, 0, 0, ByteArray<9>)                                              \
    F(208, Betrag4, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)          \
    F(218, Werte5, 0, 0, ByteArray<41>)                                             \
    F(259, RechLegung, 'S', 0, char)                                                \
    F(260, Flag1, 1, 0, std::uint8_t)                                               \
    F(261, Werte6, 0, 0, ByteArray<63>)                                             \
    F(324, WarrUnit, "Months", 0, ShortString<6>)                                  \
    F(331, Werte7, 0, 0, ByteArray<90>)                                             \
    F(421, Betrag5, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)          \
    F(431, Wert8, 0, 0, std::uint8_t)                                               \
    F(432, Flag2, 1, 0, std::uint8_t)                                               \
    F(433, Werte9, 0, 0, ByteArray<19>)                                             \
    F(452, Betrag6, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)          \
    F(462, Betrag7, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)          \
    F(472, Betrag8, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)          \
    F(482, BasisForBrutto, ' ', 0, char)                                            \
    F(483, Wert10, 0, 0, std::uint8_t)                                              \
    F(484, Betrag9, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)          \
    F(494, Betrag10, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)         \
    F(504, Betrag11, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)         \
    F(514, Werte11, 0, 0, ByteArray<7>)                                             \
    F(521, Skonto, 3, 0, TCashDiscountArray)                                        \
    F(572, Reserve, 0, 0, ByteArray<44>)
KW_RECORD(TVertragRecord, 616, KW_TVERTRAG_FIELDS);

// '1' Id; '2' bill and number in the bill; '3' project, bill and number; '4' the reference.
inline constexpr auto kVertragKeys = MakeRecordKeys<TVertragRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyNumber("IdLv", 11), KeyNumber("SzLv", 6)),
    KeyIndex('3', KeyNumber("IdProjekt", 11), KeyNumber("IdLv", 11), KeyNumber("SzLv", 6)),
    KeyIndex('4', KeyNumber("IdVertragRef", 11)));
static_assert(kVertragKeys.LenIndex('2') == 17 && kVertragKeys.LenIndex('3') == 28 && kVertragKeys.MaxIndex() == '4');

// Records stored before this version are refused: only the lengths of their steps are known.
inline constexpr std::int32_t kVertragOldestVersion = 795;
// The kinds of the contract's texts and text headers, and of its deductions.
inline constexpr char kVertragTextKind = 'J';
inline constexpr char kVertragAbzugKind = 'V';

// Contracts (letter 'E').
class TTbVertrag : public TLayoutTable<TVertragRecord, kVertragKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbVertrag"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbVertrag(aDb, aTyp, aDbLen, aTbLen);
    }

    // The base copy; a record copied into the database record (the from-record flag on aIndex)
    // there gets ' ' for a zero BasisForBrutto.
    void DataMove(void* aDbRecord, void* aTbRecord, bool bToTable, char aIndex) override;
    // The warranty rule on the record just read (the table's buffer). Always true.
    bool ValidateRecordAfterRead(const void* aDaten) override;
    // IdWaehrung and every amount currency that is -1 take the currency of the database's
    // folder; then the warranty rule, an empty WarrUnit becoming kWarrUnitMonths; then the base.
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // Deletes contract aFilterKey on aIndex with what belongs to it: when aFilterKey is a whole
    // index-'1' key (the Id; also of a contract already gone) its measurements lose it, its
    // invoices go (each with its own cascade), then its texts and text headers (kind
    // kVertragTextKind) and its deductions (kind kVertragAbzugKind); then the record itself,
    // whose delete alone decides the result: a failing step never stops it. An empty key or one
    // starting with the fill character deletes nothing and gives false.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // kCurrencyConvertVersion: every amount through the database's AssignCurrency. Below the
    // database's version: records before kVertragOldestVersion are refused (RefuseRecordVersion);
    // below 802 a record of at most 524 legacy bytes grows to 525, below 803 to 573 with its one
    // cash discount spread into three. Otherwise true.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // The Id against the predecessor's, the references and the three codes; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

    // The warranty rule: WarrDur above kWarrMaxYears with WarrUnit kWarrUnitYears, or WarrDur
    // not 0 with an empty WarrUnit, gives WarrUnit kWarrUnitMonths.
    static void ApplyWarrantyRule(TVertragRecord& r);

protected:
    ~TTbVertrag() override = default;
};

extern const TStdTBClassInfo kTTbVertragClass;

// Deletes every contract aFilterKey selects on aIndex in GlobalDbLvEx, each through its cascade.
// True when all went (also for none, and for an empty or fill-led key, which deletes nothing);
// false when a delete failed or the database is not open.
bool DeleteAllVertrag(char aIndex, const string255& aFilterKey);

}  // namespace kw
