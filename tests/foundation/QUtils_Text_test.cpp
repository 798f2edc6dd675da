// QUtils' text, number and bit services: the tables of the edge cases users meet (tokens, hint
// texts, DOS umlauts, dotted numbers under either locale).
#include "QUtils_Text.h"

#include <gtest/gtest.h>

#include <string>

#include "Exception.h"
#include "FakeProjectData.h"
#include "FormatSettings.h"
#include "Locale.h"
#include "QUtils.h"
#include "ReferenceEmbedding.h"
#include "UiRecorder.h"

using namespace kw;

namespace {

// Lets ShowExceptionAt show (as at run time) for the lifetime of the object.
class ShowingExceptions {
public:
    // exchange sets the flag and returns the former value in one step, and the destructor puts
    // that value back.
    ShowingExceptions() : old_(ShowExceptions.exchange(true)) {}
    ~ShowingExceptions() { ShowExceptions.store(old_); }

private:
    bool old_;
};

class ScopedLcid {
public:
    explicit ScopedLcid(LCID lcid) { SetUserDefaultLCID(lcid); }
    // This sets 0 and not the former value, so scopes must not be nested: the end of an inner one
    // would also end the outer one's setting.
    ~ScopedLcid() { SetUserDefaultLCID(0); }
};

}  // namespace

TEST(QUtilsText, TokensSplitsAndMenuTexts)
{
    // The results are computed while the table is being built, so every call has run before the
    // first comparison.
    struct Case {
        const char* what;
        std::string got, want;
    };
    const Case cases[] = {
        {"token 2", GetToken("a|b|c", 2, '|'), "b"},
        {"token 3", GetToken("a|b|c", 3, '|'), "c"},
        {"token beyond the separators", GetToken("a|b|c", 4, '|'), ""},
        {"token 1 of empty", GetToken("", 1, '|'), ""},
        {"token 0 is the first", GetToken("a|b", 0, '|'), "a"},
        {"token negative is the first", GetToken("a|b", -3, '|'), "a"},
        {"empty field", GetToken("a||c", 2, '|'), ""},
        {"umlaut counted as one byte", GetToken("\xC3\xA4;\xC3\xB6", 2, ';'), "\xC3\xB6"},
        {"copy to char", CopyToChar("key=value", '='), "key"},
        {"copy without char", CopyToChar("key", '='), "key"},
        {"hint caption", GetHintPart("Open|Opens a file", 'C'), "Open"},
        {"hint L", GetHintPart("Open|Opens a file", 'L'), "Open"},
        {"hint text", GetHintPart("Open|Opens a file", 'I'), "Opens a file"},
        {"hint M", GetHintPart("Open|Opens a file", 'M'), "Opens a file"},
        {"dash caption empties", GetHintPart("-x|y", 'C'), ""},
        {"dash caption for l", GetHintPart("-x|y", 'l'), "x"},
        {"dash hint for m", GetHintPart("x|-y", 'm'), "y"},
        {"dash hint empties", GetHintPart("x|-y", 'I'), ""},
        {"double dash for l loses both", GetHintPart("--x|y", 'l'), "x"},
        {"no bar gives the whole text", GetHintPart("whole text", 'I'), "whole text"},
        {"no bar, leading dash, C", GetHintPart("-sep", 'C'), ""},
        {"no bar, leading dash, l", GetHintPart("-sep", 'l'), "sep"},
        {"tab marker in hint", GetHintPart("c|a#9b#9c", 'I'), "a\tb#9c"},
        {"tab marker without bar", GetHintPart("a#9b", 'I'), "a\tb"},
        {"tab marker kept for M", GetHintPart("c|a#9b", 'M'), "a#9b"},
        {"empty hint text", GetHintPart("", 'C'), ""},
        {"menu text", StripMenuText("&Datei\tStrg+D"), "Datei"},
        {"menu text, all ampersands", StripMenuText("A&b&&c"), "Abc"},
        {"menu text without tab", StripMenuText("&Ende"), "Ende"},
    };
    // For menu texts, everything from the tab on is cut and each '&' is dropped, a doubled one
    // included, so "A&b&&c" gives "Abc".
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

    AnsiString left("x"), right("y");
    // Only the first separator splits, so the second '=' stays in the right part.
    SplitAtChar(AnsiString("name=value=2"), left, right, '=');
    EXPECT_EQ(left.bytes(), "name");
    EXPECT_EQ(right.bytes(), "value=2");
    // Without a separator the whole text goes to the left and the right part is emptied, so
    // "value=2" from the call before must not survive.
    SplitAtChar(AnsiString("plain"), left, right, '=');
    EXPECT_EQ(left.bytes(), "plain");
    EXPECT_EQ(right.bytes(), "");
    AnsiString same("a:b");
    SplitAtChar(same, same, right, ':');  // the source may be one of the results
    EXPECT_EQ(same.bytes(), "a");
    EXPECT_EQ(right.bytes(), "b");
}

TEST(QUtilsText, SplitToListKeepsInnerEmptyItemsAndDropsAnEmptyLastOne)
{
    struct Case {
        const char* text;
        TStrings want;
    };
    // An item is added for each separator, and a rest after the last separator only if it is not
    // empty. So ";" gives one empty item, "a;" gives just "a", and ";a" keeps the empty item in
    // front.
    const Case cases[] = {
        {"a;;b", {"a", "", "b"}},
        {"a;", {"a"}},
        {";a", {"", "a"}},
        {"", {}},
        {";", {""}},
    };
    for (const Case& c : cases) {
        // The entry already in the list shows that items are appended and the list is not cleared.
        TStrings list{"kept"};
        SplitToList(c.text, ';', &list);
        TStrings want{"kept"};
        want.insert(want.end(), c.want.begin(), c.want.end());
        EXPECT_EQ(list, want) << c.text;
    }
    SplitToList("a;b", ';', nullptr);  // nothing happens without a list
}

TEST(QUtilsText, OemUmlautsOnlyWithTheConversionAndInOnePass)
{
    // The function reads its switch from the configuration, so the fake must exist before the
    // first call. Its conversion is off at the start.
    kwtest::TFakeConfigValues config;
    const string255 src = string255::FromBytes(
        "\x81\x84\x8E\x94\x99\x9A\xA9\xAE\xB8\xE1\xE6\xED\xFD"
        "x\xB3 m\xB3 M\xB3 a\xB3");
    EXPECT_EQ(ConvertOemUmlauts(src).bytes(), src.bytes()) << "conversion off";

    config.codeUmwandlung = true;
    // Byte 0xB3 is ambiguous: after m or M, and before a blank or the end, it is the superscript
    // three and stays. Elsewhere it becomes 0xFC, as after the x and the a here.
    EXPECT_EQ(ConvertOemUmlauts(src).bytes(),
              "\xFC\xE4\xC4\xF6\xD6\xDC\xAE\xB3\xA9\xDF\xB5\xF8\xB2"  // 0xAE -> 0xB3 is not mapped again
              "x\xFC m\xB3 M\xB3 a\xFC");
    struct Case {
        std::string in, want;
    };
    // In the fourth case the second 0xB3 stands at the end, but the character before it is another
    // 0xB3 and not an M, so it is converted as well.
    const Case cases[] = {
        {"m\xB3", "m\xB3"},            // cubic metre at the end
        {"m\xB3x", "m\xFC" "x"},       // followed by a letter: an umlaut
        {"\xB3", "\xFC"},              // nothing before it
        {"M\xB3\xB3", "M\xFC\xFC"},    // the first one is not followed by a blank
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertOemUmlauts(string255::FromBytes(c.in)).bytes(), c.want) << c.in;
    }
}

TEST(QUtilsText, DottedNumbersDoNotDependOnTheProcessSeparators)
{
    // FloatToStrDot rounds through the embedding program's hook, so this object must live as long
    // as the calls below.
    TReferenceEmbedding embedding;
    kwtest::UiRecorder ui;
    ShowingExceptions showing;
    const char16_t oldDecimal = GetDecimalSeparator();
    const char16_t oldThousand = GetThousandSeparator();
    // With the comma as decimal separator, code that used the process settings would write
    // "1234,5" and fail the table.
    SetDecimalSeparator(u',');
    SetThousandSeparator(u'.');

    struct WriteCase {
        double value;
        const char* want;
    };
    // 0.1 + 0.2 is stored as slightly more than 0.3, and the rounding removes that excess. Large
    // values up to 15 digits are written in full, and 1e20 switches to an exponent without a plus
    // sign.
    const WriteCase writes[] = {
        {1234.5, "1234.5"}, {0.1 + 0.2, "0.3"}, {-2.5, "-2.5"}, {1e20, "1E20"}, {123456789012345.0, "123456789012345"},
        {1.0 / 3.0, "0.3333333333333"},  // rounded at 1e-13 first
    };
    for (const WriteCase& c : writes) EXPECT_EQ(FloatToStrDot(c.value), c.want) << c.value;

    struct ReadCase {
        const char* text;
        double want;
        bool shown;
    };
    // Commas before a dot are thousands separators and are dropped, so "1,234.5" is 1234.5. A
    // single comma without a dot is the decimal sign, so "1234,5" has the same value. A comma
    // after the dot or several commas without a dot are errors, and so are "inf" and "0x10", which
    // strtod would accept. Blank text gives 0 without a message.
    const ReadCase reads[] = {
        {"1234.5", 1234.5, false},   {"1,234.5", 1234.5, false}, {"1234,5", 1234.5, false},
        {"  ", 0, false},            {"", 0, false},             {"-0.25", -0.25, false},
        {"1.234,5", 0, true},        {"abc", 0, true},           {"inf", 0, true},
        {"0x10", 0, true},           {"1,2,3", 0, true},         {"12,345,678.9", 12345678.9, false},
    };
    for (const ReadCase& c : reads) {
        // The recorder is emptied for each case, so a message counted below belongs to this text.
        ui.Clear();
        EXPECT_DOUBLE_EQ(StrToFloatDot(c.text), c.want) << c.text;
        const auto texts = ui.Texts();
        // An unreadable text gives 0 like an empty one, so only the message tells the two apart.
        if (c.shown) {
            ASSERT_EQ(texts.size(), 1u) << c.text;
            EXPECT_EQ(texts[0].rfind(std::string(kStrToFloatDotTag) + " --> ", 0), 0u) << texts[0];
        } else {
            EXPECT_TRUE(texts.empty()) << c.text;
        }
    }
    // Neither function may leave the process separators changed behind it.
    EXPECT_EQ(GetDecimalSeparator(), u',');
    EXPECT_EQ(GetThousandSeparator(), u'.');
    SetDecimalSeparator(oldDecimal);
    SetThousandSeparator(oldThousand);
}

TEST(QUtilsText, FloatToStrDotNeedsTheRoundingHook)
{
    // No embedding object exists in this test, so the rounding hook is unset and the call raises
    // instead of writing an unrounded number.
    EXPECT_THROW(FloatToStrDot(1.5), Exception);
}

TEST(QUtilsText, NumberTextsBetweenTheLocaleAndGerman)
{
    {
        // The inner block ends this setting before the German one starts, as the destructor would
        // otherwise reset the later one.
        ScopedLcid english(1033);
        EXPECT_EQ(NumberTextToGerman("1,234.5"), "1.234,5");
        EXPECT_EQ(LocalizeNumberText("1.234,5"), "1,234.5");
        EXPECT_EQ(NumberTextToGerman("abc"), "abc");
    }
    ScopedLcid german(kGermanLcid);
    // Under the German locale the text counts as German already, so it is returned untouched even
    // though its separators are in the English order.
    EXPECT_EQ(NumberTextToGerman("1,234.5"), "1,234.5");
    EXPECT_EQ(LocalizeNumberText("1.234,5"), "1.234,5");
}

TEST(QUtilsText, BitsCountFromOne)
{
    // Bit n stands for the mask 1 << (n - 1), so bit 1 is 0x01 and bit 8 is 0x80.
    EXPECT_TRUE(BitInByte(0x01, 1));
    EXPECT_FALSE(BitInByte(0x01, 2));
    EXPECT_TRUE(BitInByte(0x80, 8));
    EXPECT_EQ(SetBitInByte(0x00, 8), 0x80);
    EXPECT_EQ(SetBitInByte(0x01, 1), 0x01);
    EXPECT_EQ(ClearBitInByte(0xFF, 1), 0xFE);
    EXPECT_EQ(ClearBitInByte(0x00, 3), 0x00);
    // Positions outside 1 to 8 are ignored. 0xFF has every bit set, so a false result can only
    // come from the range check, and the setters return 0x12 as it was.
    for (uint8_t outside : {uint8_t{0}, uint8_t{9}, uint8_t{255}}) {
        EXPECT_FALSE(BitInByte(0xFF, outside));
        EXPECT_EQ(SetBitInByte(0x12, outside), 0x12);
        EXPECT_EQ(ClearBitInByte(0x12, outside), 0x12);
    }
}

TEST(CommaText, QuotingAndReadingBack)
{
    using kw::CommaText;
    using kw::CommaTextItems;
    using kw::TCommaQuoting;
    // The trace quotes empty items; the ini leaves them empty. Both quote what would split.
    EXPECT_EQ(CommaText({}), "");
    EXPECT_EQ(CommaText({"a", "-5", ""}), "a,-5,\"\"");
    EXPECT_EQ(CommaText({"a", "-5", ""}, TCommaQuoting::Ini), "a,-5,");
    // Ten empty items need nine commas, and reading nine commas back must give ten items again.
    EXPECT_EQ(CommaText(std::vector<std::string>(10), TCommaQuoting::Ini), ",,,,,,,,,");
    // A blank, a comma, a quote and a tab each force quoting, and an inner quote is doubled, so
    // e"f is written as "e""f".
    const std::vector<std::string> awkward = {"a b", "c,d", "e\"f", "x\ty", "", "plain"};
    EXPECT_EQ(CommaText(awkward), "\"a b\",\"c,d\",\"e\"\"f\",\"x\ty\",\"\",plain");
    EXPECT_EQ(CommaText(awkward, TCommaQuoting::Ini), "\"a b\",\"c,d\",\"e\"\"f\",\"x\ty\",,plain");
    for (TCommaQuoting q : {TCommaQuoting::Trace, TCommaQuoting::Ini})
        EXPECT_EQ(CommaTextItems(CommaText(awkward, q)), awkward);
    EXPECT_EQ(CommaTextItems(",,,,,,,,,"), std::vector<std::string>(10));

    // In the case with the doubled quote, the pair inside the quotes reads as one quote character.
    // The closing quote ends the item, so the z after it starts a new one without a comma.
    struct Case {
        const char* text;
        std::vector<std::string> items;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"20,30", {"20", "30"}},
        {"a b,c", {"a", "b", "c"}},         // an unquoted item ends at a blank
        {" a , b ", {"a", "b"}},            // blanks around items are skipped
        {"a,", {"a", ""}},                  // a final ',' adds an empty item
        {"\"x\"\"y\"z,w", {"x\"y", "z", "w"}},
        {"\"open", {"open"}},               // an unclosed quote runs to the end
    };
    for (const Case& c : cases) EXPECT_EQ(CommaTextItems(c.text), c.items) << c.text;
}
