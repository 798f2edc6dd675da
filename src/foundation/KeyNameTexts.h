// The German and English key names that replace the platform's shortcut key names at
// start-up, chosen by the user's default locale. Start-up step: KeyNameTextsInitialize.
// Any thread.
#pragma once

#include <array>

#include "KeyNames.h"

namespace kw {

// The lists, in the order of the platform's key-name table (UTF-8).
extern const std::array<const char*, kKeyNameCount> kGermanKeyNames;
extern const std::array<const char*, kKeyNameCount> kEnglishKeyNames;

// Start-up step: the German list when the user's default locale id is exactly 1031,
// otherwise the English list.
void KeyNameTextsInitialize() noexcept;
// Tests: the platform's own names again.
void ResetKeyNameTexts() noexcept;

}  // namespace kw
