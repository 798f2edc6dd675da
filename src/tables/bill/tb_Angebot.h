// The offer lines of the bidders (bill database, letter 'H'): one record per bidder and
// position or section with the offered amounts and the flag of the offer price; keys, the
// currency fill before a write, the delete of a line with its texts, the batch delete of a
// bidder's lines, the upgrade of old stored versions and the currency pass. A table object is
// used by one thread; the cascade routine reaches the process-wide bill database (GlobalDbLV).
#pragma once

#include <cstdint>

#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

// The record interface of an offer line.
inline constexpr GUID kIAvaAngebotRecordGuid = MakeGuid("{55EB6C53-5075-4DA6-A649-108D1FFB6F10}");

#define KW_TANGEBOT_FIELDS(F)                                                 \
    F(0, Header, 0, 0, TDbRecordHeader)                                       \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                                 \
    F(52, IdBieter, DK_L_NULL, 0, le<std::int32_t>)                           \
    F(56, IdLvBgBeschr, DK_L_NULL, 0, le<std::int32_t>)                       \
    F(60, Werte1, 0, 0, ByteArray<8>)                                         \
    F(68, Betrag1, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)     \
    F(78, Betrag2, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)     \
    F(88, Betrag3, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)     \
    F(98, Betrag4, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)     \
    F(108, Betrag5, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)    \
    F(118, Betrag6, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)    \
    F(128, Betrag7, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)    \
    F(138, Betrag8, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)    \
    F(148, Wert2, 0, 0, le<std::int32_t>)                                     \
    F(152, Betrag9, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)    \
    F(162, Betrag10, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)   \
    F(172, Kennz, ' ', 0, char)                                               \
    F(173, Wert3, 0, 0, ByteArray<8>)                                         \
    F(181, Betrag11, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)   \
    F(191, Betrag12, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)   \
    F(201, Reserve, 0, 0, ByteArray<7>)
KW_RECORD(TAngebotRecord, 208, KW_TANGEBOT_FIELDS);

inline constexpr auto kAngebotKeys = MakeRecordKeys<TAngebotRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyNumber("IdBieter", 11), KeyNumber("IdLvBgBeschr", 11)));
static_assert(kAngebotKeys.LenIndex('1') == 11 && kAngebotKeys.LenIndex('2') == 22 && kAngebotKeys.MaxIndex() == '2');

inline constexpr char kTbAngebotLetter = 'H';
inline constexpr std::int32_t kTbAngebotRecLen = 208;
// The kind of an offer line's texts in the texts database.
inline constexpr char kAngebotTextKind = 'B';
// The codes of the offer price's flag.
inline constexpr char kAngebotKennzCodes[] =
    "N=nicht angeboten, E=in anderer Pos. enthalten, A=EP-Anteile<>EP, G=Menge*EP<>GP, S=Summenfehler, "
    "K=offenbar fehlkalkuliert";

class TTbAngebot : public TLayoutTable<TAngebotRecord, kAngebotKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbAngebot"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbAngebot(aDb, aTyp, aDbLen, aTbLen);
    }

    // InitRecord; on an open database also ValidateRecordBeforeUpdate.
    void NotUsedInitRec(void* aDaten);
    // Every amount without a currency takes the currency of the database's folder; then the
    // base (true).
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // Deletes the line aFilterKey on aIndex: when aFilterKey is a whole index-'1' key (the Id),
    // first its texts (kind kAngebotTextKind) keyed by it; then the record through the base
    // delete, whose result is returned. An empty key or one starting with the fill character
    // deletes nothing and gives true.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // kCurrencyConvertVersion: all twelve amounts take the database's target currency (values
    // stay). Another version: the upgrade steps of the legacy record (below 725 rebuilt over a
    // default 130-byte record; 792, 802, 803; 165 bytes at the end). Always true.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // The Id against the predecessor's, the bidder, the position or section and the flag's
    // code; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbAngebot() override = default;
};

extern const TStdTBClassInfo kTTbAngebotClass;

// Every offer line aFilterKey selects on aIndex in the process-wide bill database, each with
// its texts: one run over the lines found, the database's write lock held once over it when
// there are more than kDeleteAllBatchThreshold. True unless a delete failed or the database is
// not open; an empty key or one starting with the fill character deletes nothing and gives
// true.
bool DeleteAllAngebot(char aIndex, const string255& aFilterKey);

}  // namespace kw
