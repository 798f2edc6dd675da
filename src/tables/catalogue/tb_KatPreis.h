// The prices of catalogue descriptions (catalogue database, letter 'L'): per description,
// project, bidder and price level, with six used currency amounts and one price; keys, the
// currency fill before a write and the currency pass, the upgrade of old stored versions, the
// integrity check and the deletes of a description's prices in the working and the catalogue
// folder's catalogue database. Table objects are used by one thread; the cascade routines reach
// GlobalDbKat and GlobalDbKatalog.
#pragma once

#include <cstdint>

#include "Interfaces.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

inline constexpr char kTbKatPreisLetter = 'L';
// The record interface of a catalogue price (a GUID of our own).
inline constexpr GUID kIAvaKatPreisRecordGuid = MakeGuid("{F4938562-BCE8-4F4D-920A-8FD213C7A309}");

// Preise0 is the unused first of the seven amounts: zero bytes, never filled nor converted.
#define KW_TKATPREIS_FIELDS(F)                                                  \
    F(0, Header, 0, 0, TDbRecordHeader)                                         \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                                   \
    F(52, IdBeschr, DK_L_NULL, 0, le<std::int32_t>)                             \
    F(56, Nr, DK_I_NULL - 1, 0, le<std::int16_t>)                               \
    F(58, IdProjekt, DK_L_NULL, 0, le<std::int32_t>)                            \
    F(62, Kurz, "", 0, string20)                                                \
    F(83, IdBieter, DK_L_NULL, 0, le<std::int32_t>)                             \
    F(87, Bezeichnung, "", 0, string30)                                         \
    F(118, Preise0, 0, 0, ByteArray<10>)                                        \
    F(128, Preise1, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)      \
    F(138, Preise2, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)      \
    F(148, Preise3, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)      \
    F(158, Preise4, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)      \
    F(168, Preise5, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)      \
    F(178, Preise6, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)      \
    F(188, Preis, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)        \
    F(198, Faktor, -1.0, 0, le<float>)                                          \
    F(202, Datum, 0, 0, le<std::int32_t>)                                       \
    F(206, Kz, 0, 0, std::uint8_t)                                              \
    F(207, IdPreisNiveau, DK_L_NULL, 0, le<std::int32_t>)                       \
    F(211, Reserve, 0, 0, le<std::int16_t>)
KW_RECORD(TKatPreisRecord, 213, KW_TKATPREIS_FIELDS);

inline constexpr auto kKatPreisKeys = MakeRecordKeys<TKatPreisRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyNumber("IdBeschr", 11), KeyNumber("IdProjekt", 11), KeyNumber("IdBieter", 11)),
    KeyIndex('3', KeyNumber("IdBeschr", 11), KeyNumber("IdPreisNiveau", 11)),
    KeyIndex('4', KeyNumber("IdBeschr", 11), KeyNumber("Nr", 6)));
static_assert(kKatPreisKeys.LenIndex('2') == 33 && kKatPreisKeys.LenIndex('3') == 22 &&
              kKatPreisKeys.LenIndex('4') == 17 && kKatPreisKeys.MaxIndex() == '4');

// Legacy lengths (5-byte header) after the steps below 740 and 773.
inline constexpr std::int32_t kKatPreisLegacy740 = 168;
inline constexpr std::int32_t kKatPreisLegacy773 = 170;

class TTbKatPreis : public TLayoutTable<TKatPreisRecord, kKatPreisKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbKatPreis"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbKatPreis(aDb, aTyp, aDbLen, aTbLen);
    }

    // The field list's values; Datum today.
    void InitRecord(void* aDaten) override { InitRecordOf(aDaten, TbRecLen()); }
    static void InitRecordOf(void* aDaten, std::int32_t aSize);
    // Every amount of Preise1..6 and Preis without a currency (-1) takes the currency of the
    // database's folder; then the base check, whose result is returned.
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // kCurrencyConvertVersion: Preise1..6 and Preis through the database's AssignCurrency.
    // Below the database's version: below 740 a record of 164 legacy bytes grows to 168
    // (IdPreisNiveau null), below 773 to 170 (Reserve 0), below 780 an Nr of 65534 becomes 32766.
    // Any other stored length below 780 is refused (RefuseRecordVersion). True otherwise.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // The Id against the predecessor's; the description (required), the project, the bidder and
    // the price level against their tables.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbKatPreis() override = default;
};

extern const TStdTBClassInfo kTTbKatPreisClass;

// Every price aFilterKey selects on aIndex (callers pass the description's Id key on '2') in
// GlobalDbKat / GlobalDbKatalog, each deleted by its index-'1' key. True when all went (an empty
// or fill-led key deletes nothing and gives true); false when a delete failed or the database is
// not open.
bool DeleteAllKatPreis(char aIndex, const string255& aFilterKey);
bool DeleteAllKatKatPreis(char aIndex, const string255& aFilterKey);

}  // namespace kw
