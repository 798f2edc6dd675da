// The string table of the rafter-plan sheets (captions, tool tips, the syntax message),
// loaded by number. Read-only data, safe from any thread.
#pragma once

#include <string_view>

namespace kw::lumbra {

inline constexpr int IDS_SHEET_CAPTION = 1;
inline constexpr int IDS_SYNTAX_ERROR = 22;
inline constexpr int IDS_ERROR_CAPTION = 24;

// The UTF-8 text of string id; empty for an id the table does not hold.
std::string_view LoadKwString(int id) noexcept;

}  // namespace kw::lumbra
