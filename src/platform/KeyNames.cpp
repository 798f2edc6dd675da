/*
 * Turns shortcut codes into caption text from a table of names that can be replaced while the
 * program runs. ShortCutToText first finds the key's name, then puts the modifier prefixes before
 * it, reading the table through GetKeyName.
 */
#include "KeyNames.h"

#include <array>
#include <mutex>

namespace kw {

namespace {

// The platform's own English names, until the foundation installs its lists.
constexpr std::array<const char*, kKeyNameCount> kInitialNames = {
    "Back", "Tab", "Esc", "Enter", "Space", "PageUp", "PageDown", "End", "Home",
    "Left", "Up",  "Right", "Down", "Ins", "Del", "Shift+", "Ctrl+", "Alt+",
};

// Not recursive, so ShortCutToText must not hold it while it calls GetKeyName. Each text is read
// under its own lock, and a replacement in between can mix old and new names.
std::mutex g_mu;

std::array<std::string, kKeyNameCount>& Names()
{
    // Built at the first call, so static initializers elsewhere can already use the table.
    static std::array<std::string, kKeyNameCount> names = [] {
        std::array<std::string, kKeyNameCount> n;
        for (int i = 0; i < kKeyNameCount; ++i) n[i] = kInitialNames[i];
        return n;
    }();
    return names;
}

// The table position of a virtual key that the table names, or -1.
int TableIndexOfKey(unsigned key)
{
    switch (key) {
    case 0x08: return knBackspace;
    case 0x09: return knTab;
    case 0x0D: return knEnter;
    case 0x1B: return knEscape;
    case 0x2D: return knInsert;
    case 0x2E: return knDelete;
    default:
        // These codes run in the same order as knSpace to knDown: 0x25 gives knSpace + 5, which is
        // knLeft. Reordering the enum would break this.
        if (key >= 0x20 && key <= 0x28) return knSpace + static_cast<int>(key - 0x20);  // space .. down
        return -1;
    }
}

}  // namespace

std::string GetKeyName(int index)
{
    if (index < 0 || index >= kKeyNameCount) return {};
    std::lock_guard lock(g_mu);
    return Names()[index];
}

bool SetKeyName(int index, std::string_view text)
{
    if (index < 0 || index >= kKeyNameCount) return false;
    std::lock_guard lock(g_mu);
    Names()[index] = text;
    return true;
}

void ResetKeyNames()
{
    std::lock_guard lock(g_mu);
    for (int i = 0; i < kKeyNameCount; ++i) Names()[i] = kInitialNames[i];
}

std::string ShortCutToText(TShortCut shortcut)
{
    const unsigned key = shortcut & 0xFFu;
    std::string name;
    if (const int index = TableIndexOfKey(key); index >= 0) {
        name = GetKeyName(index);
    } else if (key >= 0x30 && key <= 0x39) {
        name = static_cast<char>('0' + (key - 0x30));
    } else if (key >= 0x41 && key <= 0x5A) {
        name = static_cast<char>('A' + (key - 0x41));
    } else if (key >= 0x60 && key <= 0x69) {
        name = static_cast<char>('0' + (key - 0x60));
    } else if (key >= 0x70 && key <= 0x87) {
        // 0x70 - 0x6F gives "F1", 0x87 - 0x6F gives "F24".
        name = "F" + std::to_string(key - 0x6F);
    }
    // Without a key name the modifiers are dropped too, so no caption reads just "Ctrl+".
    if (name.empty()) return {};
    std::string text;
    if (shortcut & scShift) text += GetKeyName(knShiftPrefix);
    if (shortcut & scCtrl) text += GetKeyName(knCtrlPrefix);
    if (shortcut & scAlt) text += GetKeyName(knAltPrefix);
    return text + name;
}

}  // namespace kw
