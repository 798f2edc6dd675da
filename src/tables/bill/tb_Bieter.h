// The bidders of a bill of quantities (bill database, letter 'G'): one record per bidder with
// its amounts, VAT rate, cash discounts and mark; the composed index '3' and its key object,
// the defaults filled in before a write (the database's currency, the current bill's VAT rate),
// the delete of a bidder with its offer lines and supplement headers, the upgrade of old
// stored versions and the currency pass. A table object is used by one thread; the cascade
// routine reaches the process-wide bill database (GlobalDbLV).
#pragma once

#include <cstdint>

#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

// The record interface of a bidder.
inline constexpr GUID kIAvaBieterRecordGuid = MakeGuid("{BEEAE451-36FA-4EC9-B559-8A42EE74C5EE}");

#define KW_TBIETER_FIELDS(F)                                                  \
    F(0, Header, 0, 0, TDbRecordHeader)                                       \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                                 \
    F(52, IDLv, DK_L_NULL, 0, le<std::int32_t>)                               \
    F(56, SzLv, 65534, 0, le<std::uint16_t>)                                  \
    F(58, IdAdresse, DK_L_NULL, 0, le<std::int32_t>)                          \
    F(62, IdWaehrung, -1, kFieldCurrencyMarker, le<std::int16_t>)             \
    F(64, Flag1, 0, 0, std::uint8_t)                                          \
    F(65, Text1, "", 0, ShortString<40>)                                      \
    F(106, Text2, "", 0, ShortString<8>)                                      \
    F(115, Text3, "", 0, ShortString<15>)                                     \
    F(131, Text4, "", 0, ShortString<20>)                                     \
    F(152, Text5, "", 0, ShortString<8>)                                      \
    F(161, Text6, "", 0, ShortString<10>)                                     \
    F(172, Werte1, 0, 0, ByteArray<6>)                                        \
    F(178, Betrag1, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)    \
    F(188, Betrag2, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)    \
    F(198, Wert2, 0, 0, le<std::int32_t>)                                     \
    F(202, Betrag3, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)    \
    F(212, Betrag4, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)    \
    F(222, Betrag5, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)    \
    F(232, Ust, -1.0, 0, le<float>)                                           \
    F(236, Betrag6, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)    \
    F(246, SkontoAltProzent, 0.0, 0, le<float>)                               \
    F(250, SkontoAltTage, 0, 0, le<std::int16_t>)                             \
    F(252, Reserve1, 0, 0, ByteArray<2>)                                      \
    F(254, Wert3, 0.0, 0, le<double>)                                         \
    F(262, markiert, 0, 0, std::uint8_t)                                      \
    F(263, Faktor, 1.0, 0, le<double>)                                        \
    F(271, Datum, 0, 0, le<std::int32_t>)                                     \
    F(275, Wert4, 0, 0, le<std::int32_t>)                                     \
    F(279, Wert5, 2, 0, std::uint8_t)                                         \
    F(280, Skonto, 0, 0, TCashDiscountArray)                                  \
    F(331, Reserve2, 0, 0, ByteArray<5>)
KW_RECORD(TBieterRecord, 336, KW_TBIETER_FIELDS);

// Indexes '1' (Id) and '2' (bill and number within it) from the field list; '3' is composed by
// the key object TTbBieter_Index_3 (bill, number, Id, the mark as ' ', 'X' or the fill
// character).
inline constexpr auto kBieterKeys = MakeRecordKeys<TBieterRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyNumber("IDLv", 11), KeyNumber("SzLv", 6)));
inline constexpr std::int32_t kBieterIndex3Len = 29;
static_assert(kBieterKeys.LenIndex('1') == 11 && kBieterKeys.LenIndex('2') == 17);

inline constexpr char kTbBieterLetter = 'G';
inline constexpr std::int32_t kTbBieterRecLen = 336;

// Assertion texts of the index-'3' key object.
inline constexpr char kTbBieterIndex3GetInvalidLength[] =
    "TbBieter_Index_3 GetRawRecord returns RawRecord with invalid length";
inline constexpr char kTbBieterIndex3SetInvalidLength[] = "TbBieter - RawRecord mit ungültiger Länge";

// The kinds of a bidder's supplement headers in the texts database (index '3': kind + bidder).
inline constexpr char kBieterTextErgHeaderKinds[] = {'K', 'L'};

// A key of index '3' of the bidder table: bill, number within the bill, Id, mark.
struct ITbBieter_Index_3 : ITbIndex {
    static constexpr GUID iid = MakeGuid("{3CFCF01C-A581-4FC2-BA1A-1E0391AB5F82}");
    virtual std::int32_t GetIDLv() = 0;                    // 8
    virtual void SetIDLv(std::int32_t Value) = 0;          // 9
    virtual std::uint16_t GetSzLv() = 0;                   // 10
    virtual void SetSzLv(std::uint16_t Value) = 0;         // 11
    virtual std::int32_t GetID() = 0;                      // 12
    virtual void SetID(std::int32_t Value) = 0;            // 13
    virtual TBooleanState Getmarkiert() = 0;               // 14
    virtual void Setmarkiert(TBooleanState Value) = 0;     // 15

protected:
    ~ITbBieter_Index_3() = default;
};

class TTbBieter : public TLayoutTable<TBieterRecord, kBieterKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbBieter"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbBieter(aDb, aTyp, aDbLen, aTbLen);
    }

    char GetMaxIndex() override { return '3'; }
    // 11 for '1', 17 for '2', 29 for '3', else 0.
    std::int32_t GetLenIndex(char aIndex) override;
    // The key of the current record ('3' through the key object); "" for another index or
    // without a current record.
    string255 KeyString(char aIndex) override;
    // False without a record buffer and for an index other than '0' to '3'; '3' decodes the key
    // through the key object (a shorter key gives null parts) and stores the mark as a byte.
    bool SetKeyFields(char aIndex, const string255& aKey) override;
    using TLayoutTable::SetKeyFields;

    // The field list's initial values and Datum today.
    void InitRecord(void* aDaten) override { InitRecordOf(aDaten, TbRecLen()); }
    static void InitRecordOf(void* aDaten, std::int32_t aSize);
    // InitRecord; on a database that is open (its data object holds a handle) also
    // ValidateRecordBeforeUpdate, so the new record shows the values a write would give it.
    void NotUsedInitRec(void* aDaten);
    // IdWaehrung and every amount without a currency take the currency of the database's
    // folder; an unset Ust (-1.0) takes the VAT rate of the current bill the host offers
    // through TransferRecords (when it has one with an Id). Then the base (true).
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // Deletes the bidder aFilterKey on aIndex: when aFilterKey is a whole key of index '1' or
    // '3' (both name the Id), first its offer lines and its supplement headers (kinds
    // kBieterTextErgHeaderKinds) keyed by that Id, also when the bidder itself is gone; then
    // the record itself, whose delete alone decides the result. An empty key or one starting
    // with the fill character deletes nothing and gives true.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // kCurrencyConvertVersion: every amount takes the database's target currency (values stay).
    // Another version: the upgrade steps of the legacy record (below 740, 767, 800, 803, 805;
    // 293 bytes at the end). Always true.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // The Id against the predecessor's, the bill and the address role; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

    // A new, empty index-'3' key object.
    static ComPtr<ITbBieter_Index_3> Create_Index_3();

protected:
    ~TTbBieter() override = default;
};

// The key object of index '3' (new: null bill, null number, null Id, mark unknown).
class TTbBieter_Index_3 : public TInterfacedImpl<ITbBieter_Index_3> {
public:
    HRESULT QueryInterface(const GUID& riid, void** obj) override;

    // The 29-character key; another length fails the assertion kTbBieterIndex3GetInvalidLength.
    string255 GetRawRecord() override;
    // A length other than 29 fails the assertion kTbBieterIndex3SetInvalidLength first; the key
    // is decoded anyway (parts beyond a shorter key are null, the mark unknown).
    void SetRawRecord(const string255& Value) override;
    std::int32_t GetRawLength() override { return kBieterIndex3Len; }
    char GetToken() override { return '3'; }
    ComPtr<ITbIndex> Clone() override;
    std::int32_t GetIDLv() override { return FIDLv; }
    void SetIDLv(std::int32_t Value) override { FIDLv = Value; }
    std::uint16_t GetSzLv() override { return FSzLv; }
    void SetSzLv(std::uint16_t Value) override { FSzLv = Value; }
    std::int32_t GetID() override { return FID; }
    void SetID(std::int32_t Value) override { FID = Value; }
    TBooleanState Getmarkiert() override { return Fmarkiert; }
    void Setmarkiert(TBooleanState Value) override { Fmarkiert = Value; }

    // The key without the length check (SetKeyFields hands in prefixes too).
    void Decode(const string255& Value);

private:
    std::int32_t FIDLv = DK_L_NULL;
    std::uint16_t FSzLv = DK_W_NULL;
    std::int32_t FID = DK_L_NULL;
    TBooleanState Fmarkiert = TBooleanState::bsUnknown;
};

extern const TStdTBClassInfo kTTbBieterClass;

// Every bidder aFilterKey selects on aIndex in the process-wide bill database, each with its
// cascade. True unless a delete failed or the database is not open; an empty key or one
// starting with the fill character deletes nothing and gives true.
bool DeleteAllBieter(char aIndex, const string255& aFilterKey);

// InitRecord of aTable's class over aDaten, then, when aTable's database is open (its data
// object holds a handle other than -1), aTable's ValidateRecordBeforeUpdate on it.
void InitRecordOnOpenDb(TStdTbCore& aTable, void* aDaten);

}  // namespace kw
