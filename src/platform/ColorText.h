// Colours as the settings files write them: a colour name where the table has one, else "$"
// and eight hexadecimal digits; read back from a name, "$hex" or a decimal number. One table of
// names; pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kw {

// A colour value: 0x00BBGGRR, or one of the special values below.
using TColor = int32_t;

inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clYellow = 0x0000FFFF;

// The name of the colour when the table holds one, else "$" followed by eight upper-case
// hexadecimal digits of the value.
std::string ColorToString(TColor Color);

// A colour name (case-insensitive), "$" followed by one to eight hexadecimal digits, or a
// decimal integer with optional sign; nullopt for any other text.
std::optional<TColor> TryStringToColor(std::string_view Text);

}  // namespace kw
