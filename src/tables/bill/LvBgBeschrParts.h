// What the positions (tb_LvBeschr) and the sections (tb_LvBg) of a bill share: the first part of
// their records, t_LvBgBeschr1, and the table behaviour both have: the Id key, a key handed in by
// the caller kept as the new key, the currency fill before a write, the currency pass and the
// refusal of old stored versions, and the integrity checks of the first part. Only those two
// units use it; a table object is used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "QUtils_Process.h"
#include "c_AvaInterfaces.h"
#include "core/LayoutTable.h"
#include "core/RecordBytes.h"
#include "std_tb.h"

namespace kw {

#define KW_LVBGBESCHR_AMOUNT_ (kFieldAmount | kFieldCurrencyMarker)

// The first part, bytes 48 to 823 of both records. Offsets are those of the whole record less
// B: 0 inside a record, 48 for the part on its own.
#define KW_T_LVBGBESCHR1_FIELDS_FROM(F, B)                                  \
    F(48 - B, Id, DK_L_NULL, 0, le<std::int32_t>)                           \
    F(52 - B, IDBeschr, DK_L_NULL, 0, le<std::int32_t>)                     \
    F(56 - B, KurzText1, "", 0, ShortString<30>)                            \
    F(87 - B, Wert1, 0, 0, le<std::int16_t>)                                \
    F(89 - B, Wert2, 0, 0, le<std::int16_t>)                                \
    F(91 - B, Beauftragt, ' ', 0, char)                                     \
    F(92 - B, Flag1, 0, 0, std::uint8_t)                                    \
    F(93 - B, NachtrStatus, ' ', 0, char)                                   \
    F(94 - B, Bedarf, ' ', 0, char)                                         \
    F(95 - B, Flags1, 0, 0, ByteArray<2>)                                   \
    F(97 - B, Titelart, ' ', 0, char)                                       \
    F(98 - B, Werte1, 0, 0, ByteArray<52>)                                  \
    F(150 - B, IdLkt, DK_L_NULL, 0, le<std::int32_t>)                       \
    F(154 - B, Werte2, 0, 0, ByteArray<21>)                                 \
    F(175 - B, Status, 'N', 0, char)                                        \
    F(176 - B, Betrag1, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)            \
    F(186 - B, Betrag2, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)            \
    F(196 - B, Betrag3, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)            \
    F(206 - B, Betrag4, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)            \
    F(216 - B, Wert3, 0.0, 0, le<double>)                                   \
    F(224 - B, Betrag5, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)            \
    F(234 - B, IdVertrag, DK_L_NULL, 0, le<std::int32_t>)                   \
    F(238 - B, KurzText2, "", 0, ShortString<10>)                           \
    F(249 - B, Wert4, 0.0, 0, le<double>)                                   \
    F(257 - B, Werte3, 0, 0, ByteArray<11>)                                 \
    F(268 - B, Flag2, 0, 0, std::uint8_t)                                   \
    F(269 - B, Betrag6, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)            \
    F(279 - B, Text1, "", 0, ShortString<50>)                               \
    F(330 - B, Text2, "", 0, ShortString<50>)                               \
    F(381 - B, Text3, "", 0, ShortString<50>)                               \
    F(432 - B, Text4, "", 0, ShortString<50>)                               \
    F(483 - B, Text5, "", 0, ShortString<50>)                               \
    F(534 - B, Text6, "", 0, ShortString<50>)                               \
    F(585 - B, Text7, "", 0, ShortString<50>)                               \
    F(636 - B, Text8, "", 0, ShortString<50>)                               \
    F(687 - B, Text9, "", 0, ShortString<50>)                               \
    F(738 - B, Text10, "", 0, ShortString<50>)                              \
    F(789 - B, KurzText3, "", 0, ShortString<30>)                           \
    F(820 - B, Wert5, 0, 0, ByteArray<4>)
#define KW_T_LVBGBESCHR1_FIELDS(F) KW_T_LVBGBESCHR1_FIELDS_FROM(F, 48)
KW_RECORD(t_LvBgBeschr1, 776, KW_T_LVBGBESCHR1_FIELDS);

// Where the first part starts in both records.
inline constexpr std::size_t kLvBgBeschr1At = 48;


// The integrity checks of the first part of the record at aRecord (a whole record of either
// table, checked for its length by the caller): the description, the codes, the locality and
// the contract, each result stored back.
void CheckLvBgBeschrFirstPart(IDataCheck* DataCheck, std::uint8_t* aRecord);

// The behaviour both tables share. TRecord: the table's record, starting with the first part;
// OldestVersion: the oldest stored version the table converts.
template <class TRecord, const auto& Keys, std::int32_t OldestVersion>
class TLvBgBeschrTable : public TLayoutTable<TRecord, Keys> {
    using Base = TLayoutTable<TRecord, Keys>;
    static_assert(offsetof(TRecord, Id) == kLvBgBeschr1At && offsetof(TRecord, Wert5) + 4 == kLvBgBeschr1At + 776,
                  "the record starts with the first part");

public:
    using Base::Base;
    using TStdTbCore::Convert;

    // Index '1': the Id through IdDigitsKey; anything else as the layout says ("" for an
    // unknown index).
    string255 KeyString(char aIndex) override
    {
        const char index = static_cast<char>(aIndex & ~kKeyFromRecordFlag);
        if (index != '1' || !this->GetDbRecord() || this->RecordBytes() < sizeof(TRecord))
            return Base::KeyString(aIndex);
        return IdDigitsKey(GetAt<std::int32_t>(this->GetDbRecord(), offsetof(TRecord, Id)));
    }
    // A key that is not blank (bytes up to ' ' trimmed) is the new key as given; a blank one
    // gets the next free Id as every table does.
    string255 GetNewKey(void* aDaten, char aIndex, const string255& aKey) override
    {
        if (!TrimKey(aKey).empty()) return aKey;
        return TStdTbCore::GetNewKey(aDaten, aIndex, aKey);
    }
    // Every amount without a currency (-1) takes the currency of the database's folder; then
    // the base.
    bool ValidateRecordBeforeUpdate(void* aDaten) override
    {
        if (aDaten && this->TbRecLen() >= Base::kRecLen) {
            const ComPtr<IStdDB> db = this->Db();
            FillAmountCurrencies(RecordFields<TRecord>(), static_cast<std::uint8_t*>(aDaten), sizeof(TRecord),
                                 GetIdWaehrungForPath(db ? db->GetDbPath() : std::string()), false);
        }
        return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
    }
    // kCurrencyConvertVersion: every amount through the database's AssignCurrency. A record
    // stored before OldestVersion is refused (RefuseRecordVersion raises); later ones are
    // current. True otherwise.
    bool Convert(std::int32_t aVersion) override
    {
        if (aVersion == kCurrencyConvertVersion) {
            const ComPtr<IStdDB> db = this->Db();
            AssignAmountCurrencies(RecordFields<TRecord>(), this->GetDbRecord(), this->RecordBytes(), db.get());
            return true;
        }
        if (aVersion < OldestVersion) this->RefuseRecordVersion(aVersion, this->GetTbVarRecLen());
        return true;
    }

protected:
    ~TLvBgBeschrTable() override = default;
};

}  // namespace kw
