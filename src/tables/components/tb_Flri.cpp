/*
 * Builds the key of a variable's area data, lifts old records to the current set of fields, and
 * checks and deletes them. Convert works on the legacy form with the short header, so it reaches
 * fields through Legacy() offsets and not through TFlriRecord. It first adds the missing values
 * where needed and then applies the zero rule, which relies on both values being there.
 */
#include "components/tb_Flri.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "c_AvaDBType.h"
#include "components/tb_Bauteil.h"
#include "components/tb_Variable.h"
#include "core/DeleteAllLoop.h"
#include "core/RecordBytes.h"

namespace kw {
namespace {

constexpr TDeleteAllTable kFlriTable{&kTTbFlriClass, kTbFlriLetter, kTovanDbRecLen, TTbFlri::kRecLen};

// The legacy form (5-byte header: a field sits 43 bytes before its place in the current layout)
// before and after the values were added.
constexpr std::int32_t kFlriLegacyWithoutValues = static_cast<std::int32_t>(offsetof(TFlriRecord, Wert1) - kLegacyShift);
// Worked through with the shift of 43: Wert1 at 62 gives 19 bytes for a record without values, and
// the full 71 bytes give 28.
constexpr std::int32_t kFlriLegacy = static_cast<std::int32_t>(sizeof(TFlriRecord) - kLegacyShift);
static_assert(kFlriLegacyWithoutValues == 19 && kFlriLegacy == 28);


// The tolerance itself still counts as zero; a NaN compares false and is left alone.
bool NearZero(float aValue) { return std::fabs(static_cast<double>(aValue)) <= kFlriZeroTolerance; }

}  // namespace

const TStdTBClassInfo kTTbFlriClass{"TTbFlri", CreateTableOf<TTbFlri>, TTbFlri::InitRecordOf};

string255 TTbFlri::KeyString(char aIndex)
{
    if ((aIndex & ~kKeyFromRecordFlag) != '1' || !GetDbRecord() || RecordBytes() < sizeof(TFlriRecord))
        return TLayoutTable::KeyString(aIndex);
    return IdDigitsKey(Record().IdVar.get());
}

bool TTbFlri::Convert(std::int32_t aVersion)
{
    if (aVersion == kCurrencyConvertVersion || aVersion >= kFlriZeroRuleVersion || !GetDbRecord()) return true;
    // The record's first four bytes hold its length. The smaller of that and the buffer length
    // counts, so a header claiming more than the buffer holds is not believed.
    const std::int32_t stored = std::min(GetAt<std::int32_t>(GetDbRecord(), 0), GetTbVarRecLen());
    if (aVersion < kFlriValuesVersion) {
        if (stored != kFlriLegacyWithoutValues) RefuseRecordVersion(aVersion, stored);
        // The room must be there before the growth fills bytes 19 to 27. A longer buffer is cut to
        // exactly 28 only afterwards.
        if (GetTbVarRecLen() < kFlriLegacy) SetTbVarRecLen(kFlriLegacy);
        GrowLegacyRecord(GetDbRecord(), kFlriLegacyWithoutValues, kFlriLegacy);
        SetTbVarRecLen(kFlriLegacy);
    } else if (stored != kFlriLegacy) {
        RefuseRecordVersion(aVersion, stored);
    }
    // Fetched after the length changes above, so that it points to the buffer as they left it.
    std::uint8_t* r = GetDbRecord();
    const std::size_t wert1 = Legacy(offsetof(TFlriRecord, Wert1));
    const std::size_t wert2 = Legacy(offsetof(TFlriRecord, Wert2));
    bool changed = false;
    // Values 0.00005 and 7 both become 0, while 3 and 0.00005 become 3 and 0. A record just grown
    // has zero values and so takes the first branch.
    if (NearZero(GetAt<float>(r, wert1))) {
        PutAt<float>(r, wert1, 0.0f);
        PutAt<float>(r, wert2, 0.0f);
        changed = true;
    } else if (NearZero(GetAt<float>(r, wert2))) {
        PutAt<float>(r, wert2, 0.0f);
        changed = true;
    }
    if (changed) {
        r[Legacy(offsetof(TFlriRecord, Kz4))] = 0;
        const ShortString<1> art = ShortString<1>::FromBytes("a");
        // Copies the length byte and the character together, to legacy bytes 17 and 18.
        std::memcpy(r + Legacy(offsetof(TFlriRecord, Art)), &art, sizeof art);
    }
    return true;
}

void TTbFlri::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord*)
{
    TFlriRecord r;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    DataCheck->SetRecordId(r.IdVar);
    r.IdVar = DataCheck->CheckForeignKey("IdVar", r.IdVar, DK_L_NULL, CoAvaDBType::Create(TAvaDBFileTyp::dfTovan).get(),
                                         &kTTbVariableClass);
    DataCheck->IsNullKey("IdVar", r.IdVar, DK_L_NULL);
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllFlri(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbFlri>(TGlobalDbSlot::GlobalDbTovan, kFlriTable).DeleteOn(aIndex).Run(aIndex, aFilterKey);
}

}  // namespace kw
