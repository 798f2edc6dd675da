// The string table of the rafter-plan sheets. The mixed languages are the product's own.
#include "LumbraStrings.h"

#include <array>
#include <utility>

namespace kw::lumbra {

namespace {

// Maps string ids to UTF-8 texts by a linear search over a constant table. Ids may have gaps: 23
// has no entry, so it yields an empty view, as does 0, which the control tables use for no tool
// tip. The array size must grow with the list, because too many entries do not compile and too few
// leave blank pairs with key 0 at the end.
constexpr std::array<std::pair<int, std::string_view>, 23> kStrings{{
    {1, "HALDER Roof Framing"},
    {2, "Rafter width"},
    {3, "Rafter height"},
    {4, "Valley/hip rafter width"},
    {5, "Valley/hip rafter height"},
    {6, "Reduction of rafter end length"},
    {7, "Reduction of rafter end depth"},
    {8, "Maximum rafter distance"},
    {9, "Distance from 1st rafter to verge"},
    {10, "Distance from upper edge of purlin to upper edge of rafter"},
    {11, "Bottom purlin width"},
    {12, "Bottom purlin height"},
    {13, "Center purlin width"},
    {14, "Center purlin height"},
    {15, "Ridge purlin width"},
    {16, "H\u00f6he der Firstpfetten"},
    {17, "H\u00f6he UK Mittelpfetten"},
    {18, "H\u00f6he OK Kehlbalken"},
    {19, "Abstand Fu\u00dfpfetten - Wandkante"},
    {20, "Breite der Kehlbalken"},
    {21, "H\u00f6he der Kehlbalken"},
    {22, "Syntax-Fehler!"},
    {24, "Fehler"},
}};

}  // namespace

std::string_view LoadKwString(int id) noexcept
{
    for (const auto& [key, text] : kStrings)
        if (key == id)
            return text;
    return {};
}

}  // namespace kw::lumbra
