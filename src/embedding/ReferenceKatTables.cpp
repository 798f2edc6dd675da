/*
 * Supplies the class info of the catalogue table and the key for a record added without one.
 */
#include "ReferenceKatTables.h"

namespace kw {

const TStdTBClassInfo kTReferenceKatTableTClass{"TReferenceKatTableT", CreateTableOf<TReferenceKatTableT>,
                                                TReferenceKatTableT::InitRecordOf};

string255 TReferenceKatTableT::GetNewKey(void* aDaten, char, const string255& aKey)
{
    // Without record data an empty key stays empty.
    if (!aKey.empty() || !aDaten) return aKey;
    return IdKey(GetAt<std::int32_t>(static_cast<const std::uint8_t*>(aDaten), offsetof(TKatTableTRecord, IdBeschr)));
}

}  // namespace kw
