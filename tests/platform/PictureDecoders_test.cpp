/*
 * Builds small bitmaps and JPEGs in memory and decodes them into a picture. Accepted input is
 * compared pixel by pixel, and refused input must leave the picture's former size and pixels in
 * place.
 */
#include <gtest/gtest.h>

#include "PictureBytes.h"
#include "PictureDecoders.h"

namespace kw {
namespace {

bool Bitmap(const std::string& bytes, TKwPicture& picture)
{
    return DecodeBitmap(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), picture);
}

// A 3 x 2 picture whose colours tell the rows and columns apart.
uint32_t Colour(int x, int y) { return y == 0 ? (x == 0 ? 0xFF0000u : x == 1 ? 0x00FF00u : 0x0000FFu) : 0xFFFFFFu; }

TEST(PictureDecoders, BitmapsOfEveryDepthDecodeTopRowFirst)
{
    // Entries 0 to 3 are the colours of Colour: index gives x in the top row and 3 in the bottom
    // row, so palette and direct-colour cases share one expected picture.
    const std::vector<uint32_t> palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    auto index = [](int x, int y) -> uint32_t { return y == 0 ? static_cast<uint32_t>(x) : 3u; };
    auto bilevel = [](int x, int y) -> uint32_t { return (x + y) % 2; };
    // A width of 3 makes row padding matter: at 24 bits a row has 9 bytes of pixels and is stored
    // in 12.
    struct Case {
        const char* what;
        std::string bytes;
        std::function<uint32_t(int, int)> expected;
    } cases[] = {
        {"24 bits", kwtest::MakeBitmap(3, 2, 24, Colour), Colour},
        {"32 bits", kwtest::MakeBitmap(3, 2, 32, Colour), Colour},
        {"16 bits", kwtest::MakeBitmap(3, 2, 16, Colour), Colour},
        {"8 bits", kwtest::MakeBitmap(3, 2, 8, index, palette), Colour},
        {"4 bits", kwtest::MakeBitmap(3, 2, 4, index, palette), Colour},
        {"1 bit", kwtest::MakeBitmap(3, 2, 1, bilevel, {0x000000, 0xFFFFFF}),
         [&](int x, int y) { return bilevel(x, y) ? 0xFFFFFFu : 0u; }},
        {"file form", kwtest::MakeBitmap(3, 2, 8, index, palette, true), Colour},
    };
    for (const Case& c : cases) {
        TKwPicture p;
        ASSERT_TRUE(Bitmap(c.bytes, p)) << c.what;
        ASSERT_EQ(p.Width(), 3) << c.what;
        ASSERT_EQ(p.Height(), 2) << c.what;
        // Decoded pixels are opaque, so 0xFF is expected in the top byte above the colour.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(p.Pixel(x, y), 0xFF000000u | c.expected(x, y)) << c.what << " " << x << "," << y;
    }
}

TEST(PictureDecoders, RefusedInputLeavesThePictureAlone)
{
    const std::vector<uint32_t> two = {0x000000, 0xFFFFFF};
    std::string fileForm = kwtest::MakeBitmap(3, 2, 24, Colour, {}, true);
    // Byte 10 is the low byte of the file header's offset to the pixel rows. At 255 or more it
    // lies past the end of this file of under 100 bytes.
    fileForm[10] = static_cast<char>(0xFF);  // rows beyond the file
    // Two palette entries allow the indexes 0 and 1, so 2 is refused. The cut to 44 bytes keeps
    // the 40-byte header and only one of the two 4-byte entries.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"index beyond the palette", kwtest::MakeBitmap(3, 2, 8, [](int, int) { return 2u; }, two)},
        {"palette beyond the bytes", kwtest::MakeBitmap(1, 1, 8, [](int, int) { return 0u; }, two).substr(0, 44)},
        {"bits offset beyond the file", fileForm},
    };
    for (const auto& [what, bytes] : cases) {
        TKwPicture p;
        // The marker pixel shows a decoder that resizes or writes before it has accepted the
        // input.
        p.SetSize(1, 1);
        p.SetPixel(0, 0, 42);
        EXPECT_FALSE(Bitmap(bytes, p)) << what;
        EXPECT_EQ(p.Pixel(0, 0), 42u) << what;
        EXPECT_FALSE(DecodeJpeg(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), p)) << what;
        EXPECT_EQ(p.Width(), 1) << what;
    }
    const std::string jpeg = kwtest::MakeJpeg(4, 4, 0);
    TKwPicture p;
    EXPECT_FALSE(Bitmap(jpeg, p));
    EXPECT_TRUE(DecodeJpeg(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size(), p));
    EXPECT_EQ(p.Width(), 4);
}

}  // namespace
}  // namespace kw
