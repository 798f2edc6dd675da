/*
 * Makes pictures in memory and returns them as byte strings: bitmaps put together field by field,
 * JPEG images through libjpeg. MakeBitmap builds the info header, the palette and the padded rows
 * first and puts the optional file header in front last, when the sizes it must state are known.
 */
#include "PictureBytes.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace kwtest {

namespace {

void PutLe(std::string& out, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string MakeBitmap(int width, int height, int bitCount, const std::function<uint32_t(int, int)>& pixel,
                       const std::vector<uint32_t>& palette, bool fileHeader)
{
    // Rows are padded to whole 4-byte units: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
    // units, so 12 bytes with 3 of them padding.
    const std::size_t stride = ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4;
    std::string dib;
    PutLe(dib, 40, 4);
    PutLe(dib, static_cast<uint32_t>(width), 4);
    // A positive height declares bottom-up rows, which is why the loop below starts with the last
    // row.
    PutLe(dib, static_cast<uint32_t>(height), 4);
    PutLe(dib, 1, 2);
    PutLe(dib, static_cast<uint32_t>(bitCount), 2);
    PutLe(dib, 0, 4);  // uncompressed
    PutLe(dib, stride * height, 4);
    PutLe(dib, 2835, 4);
    PutLe(dib, 2835, 4);
    // The real number of entries is stated because 0 stands for the full palette of the depth; a
    // shorter one would shift the pixels for a reader.
    PutLe(dib, bitCount <= 8 ? palette.size() : 0, 4);
    PutLe(dib, 0, 4);
    for (uint32_t c : palette) PutLe(dib, c & 0xFFFFFF, 4);  // blue, green, red, 0
    const std::size_t headerAndPalette = dib.size();
    for (int row = height - 1; row >= 0; --row) {
        std::string line(stride, '\0');
        for (int x = 0; x < width; ++x) {
            const uint32_t v = pixel(x, row);
            if (bitCount <= 8) {
                const std::size_t bit = static_cast<std::size_t>(x) * bitCount;
                // Pixels fill a byte from its high bits down: at 4 bits, x = 0 is shifted by 4 and
                // x = 1 by 0. The index is not masked, so it must fit the depth or it spills into
                // its neighbours.
                line[bit / 8] = static_cast<char>(static_cast<uint8_t>(line[bit / 8]) | (v << (8 - bitCount - bit % 8)));
            } else if (bitCount == 16) {
                // Keeps the top five bits of each colour: 0xFF8000 gives 31, 16 and 0, packed as
                // 0x7E00.
                const uint32_t w = (((v >> 19) & 31) << 10) | (((v >> 11) & 31) << 5) | ((v >> 3) & 31);
                line[x * 2] = static_cast<char>(w & 0xFF);
                line[x * 2 + 1] = static_cast<char>(w >> 8);
            } else {
                const int bytes = bitCount / 8;
                // Blue comes first; at 32 bits the fourth byte keeps the zero of the fresh line.
                for (int b = 0; b < 3; ++b) line[x * bytes + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
            }
        }
        dib += line;
    }
    if (!fileHeader) return dib;
    std::string file = "BM";
    PutLe(file, 14 + dib.size(), 4);
    PutLe(file, 0, 4);
    // Where the pixels start, counted from the file's beginning: with two palette entries 14 + 40
    // + 8 = 62.
    PutLe(file, 14 + headerAndPalette, 4);
    return file + dib;
}

std::string MakeJpeg(int width, int height, uint32_t rgb, bool progressive)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // Must be set before jpeg_create_compress, which may already report an error. The standard
    // handler ends the process on a fatal one, so no failure comes back to the caller.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The library allocates the buffer and may replace it as it grows; pointer and size are final
    // only after jpeg_finish_compress, and freeing it is left to this function.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs the input colour space set above and overwrites the other parameters, so quality and
    // progression have to follow it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    for (int x = 0; x < width; ++x) {
        row[x * 3] = static_cast<unsigned char>(rgb >> 16);
        row[x * 3 + 1] = static_cast<unsigned char>(rgb >> 8);
        row[x * 3 + 2] = static_cast<unsigned char>(rgb);
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

}  // namespace kwtest
