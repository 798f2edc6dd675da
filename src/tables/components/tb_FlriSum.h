// Value blocks and sums per locality in the quantity database: their key, the refusal of old
// layouts and the delete routine the locality's cascade calls. Table objects and the routine are
// used by one thread; the routine reaches GlobalDbTovan.
#pragma once

#include <array>
#include <cstdint>

#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"
#include "kw_com.h"

namespace kw {

inline constexpr char kTbFlriSumLetter = 'K';
inline constexpr GUID kIAvaFlriSumRecordGuid = MakeGuid("{A0A5F49C-01F7-4847-BB91-EA5B1339161E}");

#define KW_TFLRISUM_FIELDS(F)                                         \
    F(0, Header, 0, 0, TDbRecordHeader)                               \
    F(48, IdLkt, DK_L_NULL, 0, le<std::int32_t>)                      \
    F(52, Werte1, 0.0, 0, std::array<le<double>, 30>)                 \
    F(292, Summe1, 0.0, 0, std::array<le<double>, 3>)                 \
    F(316, Summe2, 0.0, 0, std::array<le<double>, 3>)                 \
    F(340, Summe3, 0.0, 0, std::array<le<double>, 3>)                 \
    F(364, Werte2, 0.0, 0, std::array<le<double>, 30>)
KW_RECORD(TFlriSumRecord, 604, KW_TFLRISUM_FIELDS);

inline constexpr auto kFlriSumKeys = MakeRecordKeys<TFlriSumRecord>(KeyIndex('1', KeyNumber("IdLkt", 11)));

// Records of this version or older have a layout the upgrade cannot place: refused.
inline constexpr std::int32_t kFlriSumNewestRefusedVersion = 770;

// Value blocks and sums (letter 'K').
class TTbFlriSum : public TLayoutTable<TFlriSumRecord, kFlriSumKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbFlriSum"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbFlriSum(aDb, aTyp, aDbLen, aTbLen);
    }
    // Index '1': IdLkt as 11 digits of its magnitude (fill characters for the null Id).
    string255 KeyString(char aIndex) override;
    string255 GetNewKey(void*, char, const string255& aKey) override { return aKey; }
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    // Records up to kFlriSumNewestRefusedVersion, and later ones of another stored length than
    // the legacy 561 bytes, are refused; the header conversion brings the others to 604 bytes.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;

    // The locality (IdLkt) must exist.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbFlriSum() override = default;
};

extern const TStdTBClassInfo kTTbFlriSumClass;

// True unless a delete failed; an empty key or one starting with the fill character deletes
// nothing and gives true. Each record is deleted by its key on aIndex.
bool DeleteAllFlriSum(char aIndex, const string255& aFilterKey);

}  // namespace kw
