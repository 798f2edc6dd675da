// The database object of the probe table that the database commands keep for the worker, for
// other command groups that work on the same open database. The worker's one thread.
#pragma once

#include "ProbeTable.h"
#include "std_db.h"

namespace kwtest {

// The session's database object and probe table, made by sdbattach or sdbopen; both throw
// std::runtime_error before that.
kw::TStdDb& SessionDb();
TTbProbe& SessionProbe();

}  // namespace kwtest
