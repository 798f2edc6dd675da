/*
 * Runs resolved key rows over raw record bytes, writing each checked value back before the next
 * row is read. Without a checker or record nothing happens.
 */
#include "core/ForeignKeyChecks.h"

#include <string>

#include "c_AvaDBType.h"
#include "core/LayoutTable.h"

namespace kw {

void CheckForeignKeys(IDataCheck* DataCheck, std::uint8_t* aRecord, std::span<const TForeignKey> aKeys)
{
    if (!DataCheck || !aRecord) return;
    for (const TForeignKey& key : aKeys) {
        const std::string name = key.Row.Name ? key.Row.Name : key.Row.Field;
        const ComPtr<IAvaDBType> kind = CoAvaDBType::Create(key.Row.Kind);
        // A SmallInt is widened to 32 bits below, so its own null value must go along.
        const std::int32_t null = key.SmallInt ? DK_I_NULL : DK_L_NULL;
        const std::int32_t value =
            key.SmallInt ? GetAt<std::int16_t>(aRecord, key.Offset) : GetAt<std::int32_t>(aRecord, key.Offset);
        const std::int32_t checked = DataCheck->CheckForeignKey(name, value, null, kind.get(), key.Row.Class);
        // Written at the field's own width; four bytes would overwrite whatever follows a
        // SmallInt.
        if (key.SmallInt)
            PutAt<std::int16_t>(aRecord, key.Offset, static_cast<std::int16_t>(checked));
        else
            PutAt<std::int32_t>(aRecord, key.Offset, checked);
        if (key.Row.Required) DataCheck->IsNullKey(name, checked, null);
    }
}

}  // namespace kw
