// The two twelve-entry tables of catalogue-type names (English and German, 8-bit texts) that
// libNorvane.so offers to its embedding program. Nothing in the library reads them. Filled by
// the library's start-up list and emptied by its shut-down (one thread); read afterwards from
// any thread.
#pragma once

#include <array>
#include <cstddef>

#include "AnsiString.h"

namespace kw {

inline constexpr std::size_t kCtlgTypeNameTableSize = 12;
using TCtlgTypeNameTable = std::array<AnsiString, kCtlgTypeNameTableSize>;

// The tables, indexed 0 to 11; every entry is empty while the library is not started.
const TCtlgTypeNameTable& CtlgTypeNamesEnglish() noexcept;
const TCtlgTypeNameTable& CtlgTypeNamesGerman() noexcept;

// Start-up step: fills both tables. False when memory ran out (the tables stay empty).
bool CtlgTypeNameTablesInitialize() noexcept;
// Shut-down step: empties both tables.
void CtlgTypeNameTablesFinalize() noexcept;

}  // namespace kw
