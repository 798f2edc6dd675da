// The one rule for reading a VARIANT as text, shared by the debug log and the request bridge.
// A pure function, safe from any thread.
#pragma once

#include <optional>
#include <string>

#include "kw_com.h"

namespace kw {

// EMPTY and NULL give "", a BSTR its text (a NULL BSTR gives ""), the integer kinds (signed and
// unsigned, 8 to 64 bits) their decimal form. Every other kind has no text: nullopt, and the
// caller raises its own error naming the kind.
std::optional<std::u16string> VariantToText(const VARIANT& AValue);

}  // namespace kw
