/*
 * Checks the conversions between UTF-8, UTF-16 and code page 1252, then the byte string type and
 * the text comparisons and case changes. Several tests walk a table of inputs and expected results
 * and name the input on failure, so a new case is one more row. The last test stands outside the
 * kw namespace and so spells out the names it calls.
 */
#include <gtest/gtest.h>

#include "AnsiString.h"
#include "SameText.h"
#include "TextCodec.h"

namespace kw {
namespace {

TEST(TextCodec, Utf8ToUtf16ReplacesEachInvalidPart)
{
    struct Case {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"Grüße €", u"Grüße €"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},            // outside the BMP: a surrogate pair
        {"a\xFF" "b", u"a\uFFFD" "b"},                   // never a lead byte
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                   // overlong '/'
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},         // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xE2\x82", u"\uFFFD"},                         // cut at the end
        {"\xE2\x82" "A", u"\uFFFD" "A"},                 // cut by an ASCII byte, which survives
        {"\xF0\x9F\x98", u"\uFFFD"},                     // a cut four-byte form is one part
        {"\x80\xBF", u"\uFFFD\uFFFD"},                   // stray continuation bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << c.in;
    }
    // Each unpaired half becomes one U+FFFD, which is EF BF BD in UTF-8, and the y between them
    // survives.
    EXPECT_EQ(Utf16ToUtf8(u"x\xD800y\xDC00"), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf16ToUtf8(u"\xDE00\xD83D"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // a pair in the wrong order
}

TEST(TextCodec, Cp1252TableRoundTripsEveryByte)
{
    // The string starts with a NUL byte, so the conversions must go by its length and not stop at
    // a terminator.
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    const std::string utf8 = Cp1252ToUtf8(all);
    EXPECT_EQ(Utf8ToCp1252(utf8), all);
    EXPECT_EQ(Utf16ToCp1252(Cp1252ToUtf16(all)), all);

    // Bytes such as 0x81 map to the control character of the same value; a shared replacement
    // would break the round trip above.
    struct Case {
        uint8_t byte;
        char16_t ch;
    } cases[] = {{0x80, 0x20AC}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090},
                 {0x9D, 0x009D}, {0x9F, 0x0178}, {0x8A, 0x0160}, {0xE4, 0x00E4}, {0x41, 0x0041}};
    for (const auto& c : cases) {
        EXPECT_EQ(Cp1252ToChar(c.byte), c.ch) << int(c.byte);
    }
    // The euro sign and the dash have bytes of their own. The emoji gives one '?' per character,
    // not one for each of its four UTF-8 bytes.
    EXPECT_EQ(Utf8ToCp1252("Preis: 5 € – Ω 😀"), "Preis: 5 \x80 \x96 ? ?");
    EXPECT_EQ(Utf8ToCp1252("\xFF"), "?");
}

TEST(TextCodec, AnsiStringCountsBytesAndOrdersUnsigned)
{
    const AnsiString s = AnsiString::FromUtf8("Größe");
    EXPECT_EQ(s.size(), 5u);
    // The literal is split because a hex escape would take the following 'e' as another digit.
    EXPECT_EQ(s.bytes(), "Gr\xF6\xDF" "e");
    EXPECT_EQ(s.substr(0, 3).ToUtf8(), "Grö");
    EXPECT_EQ((s + AnsiString("!")).ToUtf8(), "Größe!");
    // Where char is signed, 0xE4 is -28 and a plain char comparison would put it before 'Z'.
    EXPECT_LT(AnsiString("Z"), AnsiString("\xE4"));  // 0xE4 is above 'Z' as a byte
    EXPECT_LT(AnsiString("ab"), AnsiString("abc"));
    EXPECT_EQ(AnsiString(std::string("a\0b", 3)).size(), 3u);
}

TEST(SameTextFamily, PlainFormsFoldAsciiOnly)
{
    struct Case {
        std::string a, b;
        int compare;
    } cases[] = {
        {"Fennick.DLL", "fennick.dll", 0},
        {"abc", "ABD", -1},
        {"ab", "AB ", -1},
        {"_", "a", 1},           // folding goes to capitals: '_' (0x5F) sorts after 'A'
        {"ä", "Ä", 1},           // not an ASCII letter: compared as bytes
        {"", "", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareText(c.a, c.b), c.compare) << c.a << " / " << c.b;
        EXPECT_EQ(CompareText(c.b, c.a), -c.compare) << c.b << " / " << c.a;
        EXPECT_EQ(SameText(c.a, c.b), c.compare == 0) << c.a << " / " << c.b;
    }
    EXPECT_EQ(UpperCase("straße"), "STRAßE");
    EXPECT_EQ(LowerCase("ÄB"), "Äb");
}

TEST(SameTextFamily, AnsiFormsFoldCodePageLetters)
{
    // × and ÷ are 0x20 apart like a letter pair but are no letters, while ÿ (0xFF) and Ÿ (0x9F)
    // are a pair at another distance.
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {"Größe", "GRÖSSE", false}, {"Ärger", "äRGER", true}, {"Šoť", "šOť", true},
        {"ÿ", "Ÿ", true},           {"×", "÷", false},        {"Œuvre", "œUVRE", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnsiSameText(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(AnsiSameText(AnsiString::FromUtf8(c.a), AnsiString::FromUtf8(c.b)), c.same) << c.a;
    }
    EXPECT_EQ(AnsiUpperCase("größe ÿ"), "GRÖßE Ÿ");
    EXPECT_EQ(AnsiLowerCase("ÄÖÜ ŠŽ"), "äöü šž");
    EXPECT_EQ(AnsiUpperCase(AnsiString::FromUtf8("äöü")).ToUtf8(), "ÄÖÜ");
    // Unfolded, ä (0xE4) would sort after Ä (0xC4); folded, the first letters tie and A against B
    // decides.
    EXPECT_LT(AnsiCompareText("äa", "ÄB"), 0);
    EXPECT_GT(AnsiCompareText(AnsiString::FromUtf8("ÄB"), AnsiString::FromUtf8("äa")), 0);
}

}  // namespace
}  // namespace kw

TEST(TextCodec, Utf16LeBytesHaveNoByteOrderMarkAndDropAnOddLastByte)
{
    // Low byte first: the emoji's units D83D DE00 become 3D D8 00 DE. The length 8 is given
    // because the literal holds NUL bytes.
    EXPECT_EQ(kw::Utf8ToUtf16LeBytes("A\xC3\xA4\xF0\x9F\x98\x80"),
              std::string("A\0\xE4\0\x3D\xD8\x00\xDE", 8));
    EXPECT_EQ(kw::Utf16LeBytesToUtf8(std::string("A\0\xE4\0\x3D\xD8\x00\xDE!", 9)), "A\xC3\xA4\xF0\x9F\x98\x80");
    EXPECT_EQ(kw::Utf8ToUtf16LeBytes(""), "");
}
