// The area data of a variable in the quantity database: two single-precision values with a few
// codes, their key, upgrade and the delete routine the variable's cascade calls. Table objects
// and the routine are used by one thread; the routine reaches GlobalDbTovan.
#pragma once

#include <cstdint>

#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"
#include "kw_com.h"

namespace kw {

inline constexpr char kTbFlriLetter = 'C';
inline constexpr GUID kIAvaFlriRecordGuid = MakeGuid("{1345DD86-159C-4910-BFEB-30A9FD955419}");

#define KW_TFLRI_FIELDS(F)                                            \
    F(0, Header, 0, 0, TDbRecordHeader)                               \
    F(48, IdVar, DK_L_NULL, 0, le<std::int32_t>)                      \
    F(52, Kz1, "", 0, ShortString<4>)                                 \
    F(57, Kz2, "", 0, ShortString<1>)                                 \
    F(59, Kz3, 0, 0, std::uint8_t)                                    \
    F(60, Art, "R", 0, ShortString<1>)                                \
    F(62, Wert1, 0.0, 0, le<float>)                                   \
    F(66, Wert2, 0.0, 0, le<float>)                                   \
    F(70, Kz4, 0, 0, std::uint8_t)
KW_RECORD(TFlriRecord, 71, KW_TFLRI_FIELDS);

inline constexpr auto kFlriKeys = MakeRecordKeys<TFlriRecord>(KeyIndex('1', KeyNumber("IdVar", 11)));

// The old upgrades: below kFlriValuesVersion the stored record lacks the two values and Kz4;
// below kFlriZeroRuleVersion values within kFlriZeroTolerance of zero are cleared.
inline constexpr std::int32_t kFlriValuesVersion = 765;
inline constexpr std::int32_t kFlriZeroRuleVersion = 803;
inline constexpr double kFlriZeroTolerance = 0.0001;

// Area data (letter 'C').
class TTbFlri : public TLayoutTable<TFlriRecord, kFlriKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbFlri"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbFlri(aDb, aTyp, aDbLen, aTbLen);
    }
    // Index '1': IdVar as 11 digits of its magnitude (fill characters for the null Id).
    string255 KeyString(char aIndex) override;
    string255 GetNewKey(void*, char, const string255& aKey) override { return aKey; }
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    // Below kFlriValuesVersion the stored record (19 bytes in the legacy form) grows by the two
    // values and Kz4 (zero) to 28 bytes; below kFlriZeroRuleVersion a 28-byte record whose first
    // value is near zero gets both values 0, else whose second is near zero that one 0, in either
    // case Kz4 0 and Art "a". Another stored length is refused.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;

    // The variable (IdVar) must exist.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbFlri() override = default;
};

extern const TStdTBClassInfo kTTbFlriClass;

// True unless a delete failed; an empty key or one starting with the fill character deletes
// nothing and gives true. Each record is deleted by its key on aIndex.
bool DeleteAllFlri(char aIndex, const string255& aFilterKey);

}  // namespace kw
