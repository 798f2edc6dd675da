// The upgrade steps the catalogue companion tables share: the stored length of a record in its
// legacy form (5-byte header) and its growth to the length a step gives, refusing a record that
// does not have the length the step expects. Used inside a table's Convert, on its thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "c_StdTbCore.h"
#include "core/RecordBytes.h"

namespace kw {

// The stored length of the legacy record in aTable's buffer: what was read, else its length field.
inline std::int32_t KatLegacyLength(TStdTbCore& aTable)
{
    const std::int32_t read = aTable.GetTbPhysRecLen();
    if (read > 0) return read;
    return std::min(GetAt<std::int32_t>(aTable.GetDbRecord(), 0), aTable.GetTbVarRecLen());
}

// True when the record needs no upgrade: no record buffer, or a data version not below the
// database's own.
inline bool KatRecordIsCurrent(TStdTbCore& aTable, std::int32_t aVersion)
{
    if (!aTable.GetDbRecord()) return true;
    const ComPtr<IStdDB> db = aTable.Db();
    return db && aVersion >= db->GetDBVersion();
}

// Grows the legacy record from aStored to aLength bytes (the added bytes zero, the length field
// and TbVarRecLen set) and returns its buffer; aStored becomes aLength. A stored length above
// aLength or below aShortest is no record this step knows: refused (RefuseRecordVersion).
inline std::uint8_t* KatGrowLegacy(TStdTbCore& aTable, std::int32_t aVersion, std::int32_t& aStored,
                                   std::int32_t aShortest, std::int32_t aLength)
{
    if (aStored > aLength || aStored < aShortest) aTable.RefuseRecordVersion(aVersion, aStored);
    if (aTable.GetTbVarRecLen() < aLength) aTable.SetTbVarRecLen(aLength);
    GrowLegacyRecord(aTable.GetDbRecord(), aStored, aLength);
    aTable.SetTbVarRecLen(aLength);
    aStored = aLength;
    return aTable.GetDbRecord();
}

}  // namespace kw
