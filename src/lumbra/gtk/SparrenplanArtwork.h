// The two roof drawings of the rafter-plan pages, painted with cairo in the drawings'
// own pixel space (kKwDrawingWidth x kKwDrawingHeight) on a transparent background.
// Thread of the caller's cairo context.
#pragma once

#include <cairo.h>

namespace kw::lumbra {

// True for the ids of the two drawings.
bool HasSparrenplanArtwork(int bitmapId) noexcept;
// Paints drawing bitmapId; nothing for another id.
void DrawSparrenplanArtwork(cairo_t* cr, int bitmapId);

}  // namespace kw::lumbra
