// The small codecs of the settings files: Base64 and the escaped text form.
#include <gtest/gtest.h>

#include "Base64.h"
#include "ConvertError.h"
#include "EscapedString.h"

using namespace kw;
using namespace std::string_literals;

TEST(Base64, EncodesRfcVectorsOnOneLineAndDecodesBack)
{
    // The last vector carries a zero byte, which the s suffix keeps: FF FE 00 is three full bytes,
    // so "//4A" needs no padding.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\x00"s, "//4A"},
    };
    for (const auto& [bytes, encoded] : vectors) {
        EXPECT_EQ(Base64EncodeBytes(bytes), encoded);
        EXPECT_EQ(Base64DecodeBytes(encoded), bytes);
    }
    // 200 bytes give 67 groups of four, 268 characters, well past the 76 at which MIME encoders
    // break a line.
    const std::string long_(200, 'x');
    const std::string encoded = Base64EncodeBytes(long_);
    EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(Base64DecodeBytes(encoded), long_);
}

TEST(Base64, DecoderSkipsLineBreaksAndForeignCharactersAndStopsAtPadding)
{
    EXPECT_EQ(Base64DecodeBytes("Zm9v\r\nYmFy"), "foobar");
    EXPECT_EQ(Base64DecodeBytes(" Z*m9 v"), "foo");
    EXPECT_EQ(Base64DecodeBytes("Zg==Zm9v"), "f");
    // One character carries 6 bits, too few for a byte, so nothing comes out.
    EXPECT_EQ(Base64DecodeBytes("Z"), "");
}

TEST(EscapedString, WriterEscapesControlsAndQuotesReaderRestores)
{
    // The string with a zero byte gets its length given, as a C string would end there. U+1F600
    // lies above FFFF and is written as the surrogate pair D83D DE00.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"a\\b\"c", "a\\\\b\\\"c"},
        {std::string("\a\b\f\n\r\t\v", 7), "\\a\\b\\f\\n\\r\\t\\v"},
        {std::string("\x01\x1b\x7f", 3), "\\x01\\x1B\\x7F"},
        {std::string("\0x", 2), "\\x00x"},
        {"\xc3\xa4\xe2\x82\xac", "\xc3\xa4\xe2\x82\xac"},  // characters of the code page stay
        {"\xe2\x82\xb7\xf0\x9f\x98\x80", "\\u20B7\\uD83D\\uDE00"},  // others as UTF-16 units
    };
    for (const auto& [plain, escaped] : cases) {
        EXPECT_EQ(StrToEscaped(plain), escaped);
        EXPECT_EQ(EscapedToStr(escaped), plain);
    }
}

TEST(EscapedString, ReaderTakesOtherFormsAndRefusesMalformedWithoutEchoingTheText)
{
    EXPECT_EQ(EscapedToStr("\\x4"), "\x04");
    // Octal 101 is 65, the letter A.
    EXPECT_EQ(EscapedToStr("\\101\\'\\?"), "A'?");
    EXPECT_EQ(EscapedToStr("\\xE4"), "\xc3\xa4");    // the code page's character of the byte
    EXPECT_EQ(EscapedToStr("\\x80"), "\xe2\x82\xac");
    // In order: a backslash at the end, an unknown letter, no hex digit after x, and two digits
    // where u needs four. Each must throw, and the message must not repeat the input.
    for (const char* bad : {"secret\\", "secret\\q", "secret\\xZ", "secret\\u12"}) {
        try {
            EscapedToStr(bad);
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos);
        }
    }
}
