// The roof drawings: a rafter layout with its eaves detail, and a purlin roof section.
// Coordinates are in the drawings' pixel space; a control at (x, y) dialog units on the page
// sits at ((x - 7) * 2, (y - 7) * 2) here, so the lines lead to the edits' places.
#include "SparrenplanArtwork.h"

#include "SparrenplanControls.h"

namespace kw::lumbra {

namespace {

constexpr int kRafterDrawing = kKwSparrenPage.bitmapId;
constexpr int kPurlinDrawing = kKwPfettenPage.bitmapId;

void Line(cairo_t* cr, double x1, double y1, double x2, double y2)
{
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_stroke(cr);
}

void Timber(cairo_t* cr, double x, double y, double w, double h)
{
    cairo_set_source_rgb(cr, 0.80, 0.62, 0.38);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.35, 0.22, 0.10);
    cairo_stroke(cr);
}

void Dimension(cairo_t* cr, double x1, double y1, double x2, double y2)
{
    cairo_set_source_rgb(cr, 0.10, 0.25, 0.60);
    cairo_set_line_width(cr, 1.0);
    Line(cr, x1, y1, x2, y2);
    cairo_arc(cr, x1, y1, 2.5, 0, 6.2832);
    cairo_fill(cr);
    cairo_arc(cr, x2, y2, 2.5, 0, 6.2832);
    cairo_fill(cr);
    cairo_set_line_width(cr, 2.0);
}

// Rafters seen from above between verge and verge, a hip rafter to the lower left and the
// rafter end detail at the eaves.
void DrawRafters(cairo_t* cr)
{
    cairo_set_line_width(cr, 2.0);
    // roof outline
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
    cairo_rectangle(cr, 60, 60, 440, 200);
    cairo_stroke(cr);
    for (int i = 0; i < 9; ++i)
        Timber(cr, 80 + i * 48, 60, 12, 200);
    // hip rafter
    cairo_set_source_rgb(cr, 0.35, 0.22, 0.10);
    cairo_set_line_width(cr, 8.0);
    Line(cr, 60, 260, 150, 170);
    cairo_set_line_width(cr, 2.0);
    // eaves detail: shortened rafter end
    Timber(cr, 290, 230, 12, 40);
    Dimension(cr, 302, 270, 330, 270);
    // dimensions: rafter section, spacing, verge distance, purlin to rafter top
    Dimension(cr, 218, 10, 218, 40);
    Dimension(cr, 80, 50, 128, 50);
    Dimension(cr, 452, 36, 500, 36);
    Dimension(cr, 470, 120, 470, 150);
}

// A purlin roof in section: ridge, centre and bottom purlins under the rafters, collar beam
// and the distance of the bottom purlin from the wall edge.
void DrawPurlins(cairo_t* cr)
{
    cairo_set_line_width(cr, 2.0);
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
    // walls
    cairo_rectangle(cr, 40, 250, 20, 80);
    cairo_rectangle(cr, 516, 250, 20, 80);
    cairo_stroke(cr);
    // rafters
    cairo_set_source_rgb(cr, 0.35, 0.22, 0.10);
    cairo_set_line_width(cr, 10.0);
    Line(cr, 20, 262, 288, 20);
    Line(cr, 288, 20, 556, 262);
    cairo_set_line_width(cr, 2.0);
    // ridge, centre and bottom purlins
    Timber(cr, 276, 36, 24, 28);
    Timber(cr, 150, 150, 24, 28);
    Timber(cr, 402, 150, 24, 28);
    Timber(cr, 50, 232, 24, 24);
    Timber(cr, 502, 232, 24, 24);
    // collar beam
    Timber(cr, 200, 100, 176, 12);
    // dimensions: height of the centre purlins' underside and the collar beam's top,
    // distance bottom purlin - wall edge
    Dimension(cr, 440, 178, 440, 320);
    Dimension(cr, 470, 100, 470, 320);
    Dimension(cr, 60, 300, 330, 300);
}

}  // namespace

bool HasSparrenplanArtwork(int bitmapId) noexcept
{
    return bitmapId == kRafterDrawing || bitmapId == kPurlinDrawing;
}

void DrawSparrenplanArtwork(cairo_t* cr, int bitmapId)
{
    cairo_save(cr);
    if (bitmapId == kRafterDrawing)
        DrawRafters(cr);
    else if (bitmapId == kPurlinDrawing)
        DrawPurlins(cr);
    cairo_restore(cr);
}

}  // namespace kw::lumbra
