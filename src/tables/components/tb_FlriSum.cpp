/*
 * Builds the key of a locality's value blocks and sums, and checks and deletes these records.
 * Convert moves no bytes itself: it only decides whether a stored record has the one legacy length
 * that the later header conversion can widen.
 */
#include "components/tb_FlriSum.h"

#include <algorithm>

#include "c_AvaDBType.h"
#include "components/tb_Bauteil.h"
#include "components/tb_Lkt.h"
#include "core/DeleteAllLoop.h"
#include "core/RecordBytes.h"

namespace kw {
namespace {

constexpr TDeleteAllTable kFlriSumTable{&kTTbFlriSumClass, kTbFlriSumLetter, kTovanDbRecLen, TTbFlriSum::kRecLen};

// The stored length of the legacy form (5-byte header) that the header conversion widens.
constexpr std::int32_t kFlriSumLegacy = static_cast<std::int32_t>(sizeof(TFlriSumRecord) - kLegacyShift);
// The current 604 bytes less the header shift of 43.
static_assert(kFlriSumLegacy == 561);

}  // namespace

const TStdTBClassInfo kTTbFlriSumClass{"TTbFlriSum", CreateTableOf<TTbFlriSum>, TTbFlriSum::InitRecordOf};

string255 TTbFlriSum::KeyString(char aIndex)
{
    // The flag bit is masked off before the comparison. Without a complete record in the buffer
    // there is no IdLkt to read, so the inherited key is used.
    if ((aIndex & ~kKeyFromRecordFlag) != '1' || !GetDbRecord() || RecordBytes() < sizeof(TFlriSumRecord))
        return TLayoutTable::KeyString(aIndex);
    return IdDigitsKey(Record().IdLkt.get());
}

bool TTbFlriSum::Convert(std::int32_t aVersion)
{
    if (aVersion == kCurrencyConvertVersion || aVersion >= 806 || !GetDbRecord()) return true;
    const std::int32_t stored = std::min(GetAt<std::int32_t>(GetDbRecord(), 0), GetTbVarRecLen());
    // Version 770 is refused even with 561 bytes; version 771 passes with 561 bytes and is refused
    // with 560.
    if (aVersion <= kFlriSumNewestRefusedVersion || stored != kFlriSumLegacy) RefuseRecordVersion(aVersion, stored);
    return true;
}

void TTbFlriSum::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord*)
{
    TFlriSumRecord r;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    DataCheck->SetRecordId(r.IdLkt);
    r.IdLkt = DataCheck->CheckForeignKey("IdLkt", r.IdLkt, DK_L_NULL, CoAvaDBType::Create(TAvaDBFileTyp::dfTovan).get(),
                                         &kTTbLktClass);
    DataCheck->IsNullKey("IdLkt", r.IdLkt, DK_L_NULL);
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllFlriSum(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbFlriSum>(TGlobalDbSlot::GlobalDbTovan, kFlriSumTable)
        .DeleteOn(aIndex)
        .Run(aIndex, aFilterKey);
}

}  // namespace kw
