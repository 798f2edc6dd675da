// The descriptors of the bill-of-quantities header record and of its print options, from the
// field lists in QTypen.h: initial values, markers and amount fields for the bill table and its
// record object. Compile-time data; any thread.
#pragma once

#include "QTypen.h"
#include "QUtils.h"
#include "RecordLayout.h"

namespace kw {

KW_RECORD_LAYOUT_OF(LvDruckOptionen, 23, KW_LVDRUCKOPTIONEN_FIELDS);
KW_RECORD_LAYOUT_OF(t_Lv_DB_VERSION_201601, kLvRecordSize, KW_T_LV_FIELDS);

// The descriptor of the bill header's field Name (checked at compile time where it is used).
consteval const TFieldDesc& LvField(std::string_view Name)
{
    return RecordFields<t_Lv_DB_VERSION_201601>()[FieldIndex(RecordFields<t_Lv_DB_VERSION_201601>(), Name)];
}

}  // namespace kw
