// The table classes that integrity checks and cascades name before those tables are built: one
// class record per such table, with its name now and its constructor once the table is built
// (then the record moves to the table's unit). Constant data; any thread.
#pragma once

#include "StdTbServices.h"

namespace kw {

// Addresses of the office database (persons, address entries).
extern const TStdTBClassInfo kTTbQPersonClassName;
extern const TStdTBClassInfo kTTbBriselBezClassName;
// Calculation representatives (dfKR).
extern const TStdTBClassInfo kTTbMatRClassName;

}  // namespace kw
