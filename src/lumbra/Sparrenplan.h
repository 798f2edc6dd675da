// One run of the rafter-plan sheet: fill the pages from the host's records, show the sheet
// modally, store the edited values on OK, tell the host. Host thread only.
#pragma once

#include <cstdint>

#include "Kw_PSSparrenplan.h"
#include "SparrenplanControls.h"
#include "SparrenplanViews.h"

namespace kw::lumbra {

// Sets every member of both pages from data, in store order (edits through FormatValue).
void FillPages(Kw_PSSparrenplan& sheet, const TKwSparrenplanData& data);
// Writes every member of both pages back into data, in store order (edits through ParseValue).
void StorePages(Kw_PSSparrenplan& sheet, const TKwSparrenplanData& data);
// Returns 1 when the sheet ended with OK (data written), else 0 (data untouched). Returns 0
// at once, calling nothing, unless the settings are ready and every address of data is set.
// The host hears NotifyHost(window) at first display and NotifyHost(0) at the end, also when
// an exception leaves the run.
int32_t RunSparrenplan(ISheetRunner& runner, const TKwSparrenplanData& data);

}  // namespace kw::lumbra
