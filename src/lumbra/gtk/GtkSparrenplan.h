// The GTK 3 front-end of the rafter-plan sheet: a modal GtkDialog with a notebook of the two
// pages, their controls placed by the control tables. GTK runs on the thread of the first
// call; a call from another thread, or without a display, cannot show the sheet.
#pragma once

#include <cstdint>

#include "SparrenplanControls.h"

namespace kw::lumbra {

// RunSparrenplan with the GTK runner: 1 when the user confirmed with OK, else 0.
int32_t ShowSparrenplanGtk(const TKwSparrenplanData& data);

}  // namespace kw::lumbra
