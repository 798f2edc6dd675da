// Shortcut keys as text (menu captions): the key-name table of 18 texts, which the
// foundation replaces at start-up by German or English names, and ShortCutToText.
// Any thread; replacing a name while another thread spells a shortcut is safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kw {

// Positions in the key-name table.
enum TKeyNameIndex : int {
    knBackspace,
    knTab,
    knEscape,
    knEnter,
    knSpace,
    knPageUp,
    knPageDown,
    knEnd,
    knHome,
    knLeft,
    knUp,
    knRight,
    knDown,
    knInsert,
    knDelete,
    knShiftPrefix,
    knCtrlPrefix,
    knAltPrefix,
};
inline constexpr int kKeyNameCount = 18;

// A shortcut: a virtual key code in the low byte plus modifier bits.
using TShortCut = uint16_t;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;

// The text at a position (UTF-8); empty for a position outside the table.
std::string GetKeyName(int index);
// Replaces the text at a position; false for a position outside the table.
bool SetKeyName(int index, std::string_view text);
// Puts back the table's first texts (the English names).
void ResetKeyNames();

// The shortcut spelled with the table's texts: the prefixes of Shift, Ctrl and Alt in
// this order, then the key's name (Backspace, Tab, Enter, Escape, Space, Page up/down,
// End, Home, arrows, Insert, Delete from the table; digits and number-pad digits "0".."9";
// letters "A".."Z"; function keys "F1".."F24"). Empty for any other key.
std::string ShortCutToText(TShortCut shortcut);

}  // namespace kw
