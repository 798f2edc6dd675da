// The currencies of the master-data database: one record per currency (country, name, code,
// rate per euro, decimal places, flags) keyed by record id and by currency id; the first free
// currency id. Filled and kept up to date by pf_Waehrung. A table object is used by one thread.
#pragma once

#include <cstdint>

#include "core/LayoutTable.h"

namespace kw {

#define KW_TWAEHRUNG_FIELDS(F)                           \
    F(0, Header, 0, 0, TDbRecordHeader)                  \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)            \
    F(52, Land, "", 0, ShortString<55>)                  \
    F(108, Bezeichnung, "", 0, ShortString<55>)          \
    F(164, Kuerzel, "", 0, ShortString<4>)               \
    F(169, Kurs, 0.0, 0, le<double>)                     \
    F(177, Nachkommastellen, 0, 0, le<std::int32_t>)     \
    F(181, IstEuro, 0, 0, ByteBool)                      \
    F(182, IstStandard, 0, 0, ByteBool)                  \
    F(183, Rechenstellen, 0, 0, le<std::int32_t>)        \
    F(187, IdLand, DK_L_NULL, 0, le<std::int32_t>)
KW_RECORD(TWaehrungRecord, 191, KW_TWAEHRUNG_FIELDS);
static_assert(sizeof(TWaehrungRecord) == kWaehrungRecordSize);

inline constexpr auto kWaehrungKeys = MakeRecordKeys<TWaehrungRecord>(KeyIndex('1', KeyNumber("Id", 11)),
                                                                      KeyIndex('2', KeyNumber("IdLand", 11)));
static_assert(kWaehrungKeys.LenIndex('1') == 11 && kWaehrungKeys.LenIndex('2') == 11 &&
              kWaehrungKeys.MaxIndex() == '2');

inline constexpr char kWaehrungLetter = 'W';
inline constexpr std::int32_t kStammDbRecLen = 460;
inline constexpr std::int32_t kWaehrungRecLen = 191;
// The currency id of the euro; GetFirstAvailableIdLand looks below it.
inline constexpr std::int32_t kIdLandEuro = 32766;

class TTbWaehrung : public TLayoutTable<TWaehrungRecord, kWaehrungKeys> {
public:
    TTbWaehrung(IStdDB* aDb, char aTableTyp, std::int32_t aDbReclen, std::int32_t aTbReclen)
        : TLayoutTable(aDb, aTableTyp, aDbReclen, aTbReclen)
    {
    }
    // The currency table of the master-data database ('W', 460, 191).
    explicit TTbWaehrung(IStdDB* aDb) : TTbWaehrung(aDb, kWaehrungLetter, kStammDbRecLen, kWaehrungRecLen) {}
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize,
                               std::int32_t StaticRecordSize) override
    {
        return new TTbWaehrung(aDb, aTableTyp, VariantRecordSize, StaticRecordSize);
    }
    const char* ClassName() override { return "TTbWaehrung"; }
    bool ValidateRecordBeforeUpdate(void*) override { return true; }

    // The highest stored currency id below kIdLandEuro, plus 1; DK_L_NULL when there is none.
    std::int32_t GetFirstAvailableIdLand();
    // The base delete with the database's write lock held over it (released on every path).
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // Id against the predecessor's.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbWaehrung() override = default;
};

extern const TStdTBClassInfo kTTbWaehrungClass;

}  // namespace kw
