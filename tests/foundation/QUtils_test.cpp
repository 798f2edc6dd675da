// Key fields: the exact bytes the tables store in their key files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "KWdebug.h"
#include "KwTextConvert.h"
#include "QUtils.h"

using namespace kw;

namespace {

// The null form of a key field n wide: the fill character n times, so a null differs from both
// zero and blanks.
const std::string F(std::size_t n) { return std::string(n, DK_FILL_CHAR); }

string255 S(const std::string& bytes) { return string255::FromBytes(bytes); }

}  // namespace

TEST(KeyFields, NumbersToKeys) {
    struct Case {
        const char* what;
        AnsiString got;
        std::string want;
    };
    // The width is a minimum: 12345 at width 3 keeps its five digits. The sign counts towards it,
    // so -5 at width 11 is '-' and ten digits. 65534 is the largest word that is still a number,
    // as 65535 is DK_W_NULL.
    const Case cases[] = {
        {"int", IntToKey(11, 5), "00000000005"},
        {"negative int keeps the width", IntToKey(11, -5), "-0000000005"},
        {"null int", IntToKey(11, DK_L_NULL), F(11)},
        {"longer than width is not cut", IntToKey(3, 12345), "12345"},
        {"zero with width 0", IntToKey(0, 0), "0"},
        {"smallest int", IntToKey(4, INT32_MIN), "-2147483648"},
        {"word", WordToKey(6, 65534), "065534"},
        {"null word", WordToKey(6, DK_W_NULL), F(6)},
        {"small int", SmallIntToKey(6, -1), "-00001"},
        {"null small int", SmallIntToKey(6, DK_I_NULL), F(6)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got.bytes(), c.want) << c.what;
}

TEST(KeyFields, KeysToNumbers) {
    // Counted from 1, the first number fills positions 3 to 13 and the negative one 15 to 25.
    const string255 key = S("ab00000000005 -0000000005");
    struct Case {
        const char* what;
        std::int64_t got;
        std::int64_t want;
    };
    // The arguments are key, length and start. Text that is no number gives the null value of the
    // target type, not an error, and so does 2147483648, one above INT32_MAX. The 16-bit readers
    // keep the low half: 65537 is 0x10001 and gives 1, 65535 gives -1 when signed.
    const Case cases[] = {
        {"digits", KeyToInt(key, 11, 3), 5},
        {"leading blank skipped", KeyToInt(S(" 5"), 2, 1), 5},
        {"negative", KeyToInt(key, 11, 15), -5},
        {"fill characters", KeyToInt(S(F(11)), 11, 1), DK_L_NULL},
        {"blanks only", KeyToInt(S("     "), 5, 1), DK_L_NULL},
        {"trailing blank", KeyToInt(S("12 "), 3, 1), DK_L_NULL},
        {"start beyond the end", KeyToInt(S("123"), 2, 4), DK_L_NULL},
        {"hex with $", KeyToInt(S("$1F"), 3, 1), 31},
        {"hex with 0x", KeyToInt(S("0x1f"), 4, 1), 31},
        {"hex with 0X", KeyToInt(S("0X10"), 4, 1), 16},
        {"prefix only", KeyToInt(S("0x"), 2, 1), DK_L_NULL},
        {"too large", KeyToInt(S("2147483648"), 10, 1), DK_L_NULL},
        {"word null", KeyToWord(S("\x04\x04"), 2, 1), DK_W_NULL},
        {"word low 16 bits", KeyToWord(S("65537"), 5, 1), 1},
        {"small int low 16 bits", KeyToSmallInt(S("65535"), 5, 1), -1},
        {"small int null", KeyToSmallInt(S("x"), 1, 1), DK_I_NULL},
        {"AnsiString key", KeyToInt(AnsiString("xx42"), 2, 3), 42},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(KeyFields, TextsToNumbersAtTheLimits) {
    // Short decimal texts are read without a check per digit; the longest, hexadecimal texts and
    // the bounds of both widths go the checked way.
    struct Case64 {
        const char* text;
        bool ok;
        std::int64_t want;
    };
    // Eighteen decimal digits fit into 64 bits whatever they are; with nineteen the value decides,
    // as the pair ending in 807 and 808 shows. Leading zeros add length but no size. Hexadecimal
    // text gives the bit pattern, so sixteen F are -1.
    const Case64 wide[] = {
        {"999999999999999999", true, 999999999999999999},
        {"-999999999999999999", true, -999999999999999999},
        {"9223372036854775807", true, INT64_MAX},
        {"9223372036854775808", false, 0},
        {"-9223372036854775808", true, INT64_MIN},
        {"00000000000000000012", true, 12},
        {"  +42", true, 42},
        {"4 2", false, 0},
        {"12a", false, 0},
        {"-", false, 0},
        {"", false, 0},
        {"$FFFFFFFFFFFFFFFF", true, -1},
    };
    for (const Case64& c : wide) {
        std::int64_t got = 0;
        EXPECT_EQ(TryStrToInt64(c.text, got), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(got, c.want) << c.text;
        }
    }
    struct Case32 {
        const char* text;
        bool ok;
        std::int32_t want;
    };
    // 4294967295 and $FFFFFFFF are the same 32 bits, yet the decimal form fails: decimal text must
    // lie in the signed range, while hexadecimal text may use the top bit and comes out as -1.
    const Case32 narrow[] = {
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"4294967295", false, 0},
        {"$FFFFFFFF", true, -1},
        {"0x7fffffff", true, INT32_MAX},
        {"-$1", true, -1},
    };
    for (const Case32& c : narrow) {
        std::int32_t got = 0;
        EXPECT_EQ(TryStrToInt(c.text, got), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(got, c.want) << c.text;
        }
    }
}

TEST(KeyFields, KeyToSmallIntReadsOnlyItsWindow) {
    // Positions 14..19 of a longer key, and only 14..15 of a 15-character key.
    EXPECT_EQ(KeyToSmallInt(S("xxxxxxxxxxxxx000042xxx"), 6, 14), 42);
    // A window running past the end is cut to the characters that are there. Reading an x as well
    // would give DK_I_NULL instead of 42.
    EXPECT_EQ(KeyToSmallInt(S("xxxxxxxxxxxxx42"), 6, 14), 42);
}

TEST(KeyFields, TextToKey) {
    struct Case {
        const char* what;
        string255 got;
        std::string want;
    };
    // The fill character is tested at the start of the source, not of the part: from position 3
    // the text would read "bcdef", yet the field is null.
    const std::string nullStart = std::string(1, DK_FILL_CHAR) + "abcdef";
    // The last argument keeps a blank part as blanks instead of making it null; an empty source is
    // null even then. A width of 300 ends at 255, the most a string255 holds.
    const Case cases[] = {
        {"left-justified", StrToKey(S("ab"), 5, 1, false), "ab   "},
        {"trimmed both sides", StrToKey(S("  ab "), 5, 1, false), "ab   "},
        {"from a start position", StrToKey(S("xxHello World"), 5, 3, false), "Hello"},
        {"blank part, not kept", StrToKey(S("     "), 5, 1, false), F(5)},
        {"blank part, kept", StrToKey(S("     "), 5, 1, true), "     "},
        {"empty source", StrToKey(S(""), 5, 1, true), F(5)},
        {"source starting with fill", StrToKey(S(nullStart), 5, 3, true), F(5)},
        {"start beyond the end, not kept", StrToKey(S("abc"), 4, 9, false), F(4)},
        {"length clamped to 255", StrToKey(S("a"), 300, 1, false), "a" + std::string(254, ' ')},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got.bytes(), c.want) << c.what;
}

TEST(KeyFields, UmlautKeepsTheFieldWidth) {
    // Converted to CP1252 first, the umlaut is one byte, so the field stays 8 bytes wide.
    const string255 key = StrToKey(AnsiString::FromUtf8("Müller"), 8, 1, false);
    // In UTF-8 the name has seven bytes, in CP1252 six, so two blanks fill it up to eight.
    EXPECT_EQ(key.size(), 8u);
    EXPECT_EQ(key.bytes(), std::string("M\xFCller  "));
}

TEST(KeyFields, KeyCharAt) {
    const string255 key = S("abc");
    EXPECT_EQ(KeyCharAt(key, 1), 'a');
    EXPECT_EQ(KeyCharAt(key, 3), 'c');
    EXPECT_EQ(KeyCharAt(key, 4), DK_FILL_CHAR);
    EXPECT_EQ(KeyCharAt(key, 0), DK_FILL_CHAR);
    EXPECT_EQ(KeyCharAt(AnsiString(""), 1), DK_FILL_CHAR);
}

TEST(KeyFields, PutDigitsIntoBuffer) {
    struct Case {
        const char* what;
        std::uint16_t len, start;
        bool word;
        std::int64_t value;
        std::string want;  // the first 24 bytes after the call ('.' = untouched)
    };
    // Unlike IntToKey, these calls never grow past the length: 12345 in three places leaves "345",
    // and -42 loses its sign. Start positions count from 1, so 12 leaves eleven bytes untouched.
    const Case cases[] = {
        {"low digits only", 3, 1, false, 12345, "345"},
        {"zero-padded", 11, 1, false, 7, "00000000007"},
        {"null from position 12", 11, 12, false, DK_L_NULL, std::string(11, '.') + F(11)},
        {"word zero", 6, 1, true, 0, "000000"},
        {"word null", 2, 2, true, DK_W_NULL, "." + F(2)},
        {"negative writes its digits", 3, 1, false, -42, "042"},
        {"length 0 writes nothing", 0, 1, false, 5, ""},
    };
    for (const auto& c : cases) {
        char buf[24];
        std::memset(buf, '.', sizeof buf);
        if (c.word) PutWordDigits(c.len, static_cast<std::uint16_t>(c.value), buf, c.start, sizeof buf);
        else PutIntDigits(c.len, static_cast<std::int32_t>(c.value), buf, c.start, sizeof buf);
        std::string want = c.want;
        // Padding with dots makes the comparison also cover the bytes behind the field.
        want.resize(sizeof buf, '.');
        EXPECT_EQ(std::string(buf, sizeof buf), want) << c.what;
    }
}

TEST(KeyFields, PutDigitsOutsideTheBufferFailsAndWritesNothing) {
    KWdebug_ResetForTests();
    GetDbg().SetVerbose(false);
    char buf[8];
    std::memset(buf, '.', sizeof buf);
    const int before = KWdebug_AssertionCount();
    // Positions 6 to 8 exist, but a field that does not fit is refused whole, not written in part.
    PutIntDigits(4, 1234, buf, 6, sizeof buf);  // positions 6..9 of 8
    PutWordDigits(1, 1, buf, 0, sizeof buf);    // position 0 does not exist
    EXPECT_EQ(KWdebug_AssertionCount(), before + 2);
    EXPECT_EQ(std::string(buf, sizeof buf), "........");
    // Clears the two assertions provoked here, so that they do not count in later tests.
    KWdebug_ResetForTests();
}

TEST(KeyFields, BooleanStates) {
    using B = TBooleanState;
    EXPECT_EQ(BooleanStateToByte(B::bsUnknown), 0x7F);
    EXPECT_EQ(BooleanStateToByte(B::bsFALSE), 0);
    EXPECT_EQ(BooleanStateToByte(B::bsTRUE), 1);
    // Reading is wider than writing: 5 and 0x80 are TRUE although BooleanStateToByte gives 1 for
    // it.
    const std::pair<std::uint8_t, B> bytes[] = {{0x7F, B::bsUnknown}, {0, B::bsFALSE}, {1, B::bsTRUE},
                                                {5, B::bsTRUE},       {0x80, B::bsTRUE}};
    for (auto [b, s] : bytes) EXPECT_EQ(ByteToBooleanState(b), s) << int(b);
    // The first character decides, in either case for X. The three characters BooleanStateToChar
    // writes read back as the same state.
    const std::pair<const char*, B> texts[] = {{" ", B::bsFALSE}, {"X", B::bsTRUE},   {"xyz", B::bsTRUE},
                                               {"\x04", B::bsUnknown}, {"", B::bsUnknown}, {"j", B::bsUnknown}};
    for (auto [t, s] : texts) EXPECT_EQ(TextToBooleanState(t), s) << t;
    EXPECT_EQ(BooleanStateToChar(B::bsFALSE), ' ');
    EXPECT_EQ(BooleanStateToChar(B::bsTRUE), 'X');
    EXPECT_EQ(BooleanStateToChar(B::bsUnknown), DK_FILL_CHAR);
}
