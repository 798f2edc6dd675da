// The table classes that integrity checks and cascades name before those tables are built: one
// class record per such table, with its name now and its constructor once the table is built
// (then the record moves to the table's unit). Constant data; any thread.
#pragma once

#include "StdTbServices.h"

namespace kw {

// Units of measure (dfStamm).
extern const TStdTBClassInfo kTTbEinheitClassName;
// Form sets of the invoicing database (dfRv).
extern const TStdTBClassInfo kTTbFormularClassName;

}  // namespace kw
