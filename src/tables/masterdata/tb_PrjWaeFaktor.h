// The per-project currency rates of the master-data database: one record per (currency id,
// project identifier) with the project's rate per euro, its decimal places and the date it was
// set, stored under its full key. A table object is used by one thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/LayoutTable.h"
#include "masterdata/tb_Waehrung.h"

namespace kw {

#define KW_TPRJWAEFAKTOR_FIELDS(F)                 \
    F(0, Header, 0, 0, TDbRecordHeader)            \
    F(48, Projekt, "", 0, ShortString<20>)         \
    F(69, IdLand, DK_L_NULL, 0, le<std::int32_t>)  \
    F(73, Faktor, 0.0, 0, le<double>)              \
    F(81, Stellen, 2, 0, std::uint8_t)             \
    F(82, Datum, 0, 0, le<std::int32_t>)
KW_RECORD(TPrjWaeFaktorRecord, 86, KW_TPRJWAEFAKTOR_FIELDS);

// The project part is written through the embedding's key formatter (TTbPrjWaeFaktor::KeyString);
// the list gives its length.
inline constexpr auto kPrjWaeFaktorKeys =
    MakeRecordKeys<TPrjWaeFaktorRecord>(KeyIndex('1', KeyNumber("IdLand", 11), KeyText("Projekt", 20)));
static_assert(kPrjWaeFaktorKeys.LenIndex('1') == 31 && kPrjWaeFaktorKeys.MaxIndex() == '1');

inline constexpr char kPrjWaeFaktorLetter = 'P';
inline constexpr std::int32_t kPrjWaeFaktorRecLen = 86;

class TTbPrjWaeFaktor : public TLayoutTable<TPrjWaeFaktorRecord, kPrjWaeFaktorKeys> {
public:
    TTbPrjWaeFaktor(IStdDB* aDb, char aTableTyp, std::int32_t aDbReclen, std::int32_t aTbReclen)
        : TLayoutTable(aDb, aTableTyp, aDbReclen, aTbReclen)
    {
    }
    // The rate table of the master-data database ('P', 460, 86).
    explicit TTbPrjWaeFaktor(IStdDB* aDb)
        : TTbPrjWaeFaktor(aDb, kPrjWaeFaktorLetter, kStammDbRecLen, kPrjWaeFaktorRecLen)
    {
    }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize,
                               std::int32_t StaticRecordSize) override
    {
        return new TTbPrjWaeFaktor(aDb, aTableTyp, VariantRecordSize, StaticRecordSize);
    }
    const char* ClassName() override { return "TTbPrjWaeFaktor"; }

    // The key of a currency id and a project identifier (CP1252): the id in 11 digits, the
    // identifier through the embedding's key formatter in 20 characters.
    static string255 FaktorKey(std::int32_t aIdLand, const ShortString<20>& aProjekt);
    // '1' is FaktorKey of the record's fields; other indexes from the key list.
    string255 KeyString(char aIndex) override;
    // '1' writes the key form back: IdLand from the first 11 characters, Projekt := the 20 key
    // characters after them (20 fill characters for a fill-led key); other indexes from the
    // key list. False without a record buffer.
    bool SetKeyFields(char aIndex, const string255& aKey) override;
    using TStdTbCore::SetKeyFields;
    // The field list's values with Datum today.
    void InitRecord(void* aDaten) override { InitRecordOf(aDaten, TbRecLen()); }
    static void InitRecordOf(void* aDaten, std::int32_t aSize);
    // Records are stored under the key they are given, never numbered.
    string255 GetNewKey(void*, char, const string255& aKey) override { return aKey; }
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    // The base delete with the database's write lock held over it (released on every path).
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;

protected:
    ~TTbPrjWaeFaktor() override = default;
};

extern const TStdTBClassInfo kTTbPrjWaeFaktorClass;

}  // namespace kw
