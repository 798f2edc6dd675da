#include "KeyNameTexts.h"

#include "FormatSettings.h"
#include "Locale.h"

namespace kw {

const std::array<const char*, kKeyNameCount> kGermanKeyNames = {
    "Rück",  "Tab",       "Esc",    "Enter",      "Leertaste", "BildAuf", "BildAb", "Ende",  "Pos1",
    "Links", "Nach oben", "Rechts", "Nach unten", "Einfg",     "Entf",    "Umsch+", "Strg+", "Alt+",
};

// Home is "Pos1" in this list too, as the German list spells it.
const std::array<const char*, kKeyNameCount> kEnglishKeyNames = {
    "Back", "Tab", "Esc",   "Enter", "Space", "PageUp", "PageDown", "End",   "Pos1",
    "Left", "Up",  "Right", "Down",  "Ins",   "Del",    "Shift+",   "Ctrl+", "Alt+",
};

void KeyNameTextsInitialize() noexcept
{
    try {
        const auto& list = GetUserDefaultLCID() == kGermanLcid ? kGermanKeyNames : kEnglishKeyNames;
        for (int i = 0; i < kKeyNameCount; ++i) SetKeyName(i, list[i]);
    } catch (...) {
        // The platform's own names stay.
    }
}

void ResetKeyNameTexts() noexcept
{
    try {
        ResetKeyNames();
    } catch (...) {
    }
}

}  // namespace kw
