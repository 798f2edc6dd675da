/*
 * Checks two lookups that depend on settings a caller can change: the user's locale id and the
 * text of a shortcut. Both settings outlive a call, so the tests withdraw what they set, with a
 * zero id and with ResetKeyNames.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "KeyNames.h"
#include "Locale.h"
#include "TestScopes.h"

namespace kw {
namespace {

TEST(UserLcid, SetterThenEnvironmentThenDefault)
{
    // Only a complete positive decimal number that fits is taken from the environment. A sign, a
    // leading blank, trailing text, zero or an oversized number gives the default.
    struct Case {
        const char* env;
        LCID expected;
    } cases[] = {
        {nullptr, kDefaultUserLcid}, {"1031", 1031}, {"3079", 3079}, {"", kDefaultUserLcid},
        {"0", kDefaultUserLcid},     {"-1031", kDefaultUserLcid}, {"1031x", kDefaultUserLcid},
        {" 1031", kDefaultUserLcid}, {"99999999999", kDefaultUserLcid},
    };
    for (const auto& c : cases) {
        kwtest::ScopedEnv lcid("KW_USER_LCID", c.env);
        EXPECT_EQ(GetUserDefaultLCID(), c.expected) << (c.env ? c.env : "(unset)");
    }
    kwtest::ScopedEnv lcid("KW_USER_LCID", "1031");
    SetUserDefaultLCID(2057);
    EXPECT_EQ(GetUserDefaultLCID(), 2057u) << "the setter comes before the environment";
    // Zero withdraws the set value, so the environment's 1031 counts again.
    SetUserDefaultLCID(0);
    EXPECT_EQ(GetUserDefaultLCID(), 1031u);
}

TEST(ShortCutToText, SpellsModifiersAndKeysFromTheTable)
{
    ResetKeyNames();
    // The low byte is the key, the higher bits are modifiers, spelled in the order Shift, Ctrl,
    // Alt. Function keys count up from 0x70, so 0x87 is 23 further on: F24.
    struct Case {
        TShortCut shortcut;
        const char* text;
    } cases[] = {
        {scCtrl | 0x2E, "Ctrl+Del"},
        {scShift | scCtrl | scAlt | 0x41, "Shift+Ctrl+Alt+A"},
        {scAlt | 0x08, "Alt+Back"},
        {0x09, "Tab"},
        {0x0D, "Enter"},
        {0x1B, "Esc"},
        {0x20, "Space"},
        {0x21, "PageUp"},
        {0x24, "Home"},
        {0x28, "Down"},
        {0x2D, "Ins"},
        {0x35, "5"},
        {0x5A, "Z"},
        {0x63, "3"},      // number pad
        {0x70, "F1"},
        {scShift | 0x87, "Shift+F24"},
        {scCtrl | 0x10, ""},  // a key without a name: nothing at all
        {0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShortCutToText(c.shortcut), c.text) << std::hex << c.shortcut;
    }
    // The prefix entry carries its own plus sign; the text is plain concatenation.
    ASSERT_TRUE(SetKeyName(knCtrlPrefix, "Strg+"));
    ASSERT_TRUE(SetKeyName(knDelete, "Entf"));
    EXPECT_EQ(ShortCutToText(scCtrl | 0x2E), "Strg+Entf");
    // The count is one past the last valid index. Setting there is refused, and reading at -1
    // yields an empty text.
    EXPECT_FALSE(SetKeyName(kKeyNameCount, "x"));
    EXPECT_EQ(GetKeyName(-1), "");
    ResetKeyNames();
    EXPECT_EQ(ShortCutToText(scCtrl | 0x2E), "Ctrl+Del");
}

}  // namespace
}  // namespace kw
