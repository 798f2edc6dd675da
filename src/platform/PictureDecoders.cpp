/*
 * Turns bitmap and JPEG bytes into opaque pictures. DecodeBitmap splits off a file header if there
 * is one and leaves the rest to DecodeDib; DecodeJpeg lets DecodeJpegC run libjpeg into a plain
 * buffer and then copies the pixels. Both routes pass DimensionsAllowed before they allocate
 * pixels. Each fills a local picture and assigns it to the caller's as the last step, so a failure
 * on the way leaves that one alone.
 */
#include "PictureDecoders.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace kw {

namespace {

// --- bitmaps -----------------------------------------------------------------------------

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr std::size_t kBitmapFileHeaderSize = 14;

// The top byte is widened first, since 0x80 shifted by 24 does not fit a signed int. Bytes 28 00
// 00 00 give 40.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The sides are limited before the product: 16384 x 1024 is just allowed, 16384 x 1025 is not.
bool DimensionsAllowed(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kPictureMaxDimension && height <= kPictureMaxDimension &&
           width * height <= kPictureMaxPixels;
}

// One channel of a bit-field pixel scaled to 8 bits; 0 for an empty mask.
uint32_t Channel(uint32_t pixel, uint32_t mask)
{
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1u)) ++shift;
    // The mask moved down to bit 0 is also the channel's largest value. A 5-bit channel holding 16
    // gives 16 * 255 / 31 = 131. The product is 64 bits wide because a wide mask times 255 would
    // overflow 32.
    const uint64_t max = mask >> shift;
    return static_cast<uint32_t>(static_cast<uint64_t>((pixel & mask) >> shift) * 255u / max);
}

// d and size cover the header, masks and palette. With bits null the rows follow directly after
// those; otherwise bits and bitsSize describe them separately.
bool DecodeDib(const uint8_t* d, std::size_t size, const uint8_t* bits, std::size_t bitsSize, TKwPicture& picture)
{
    if (size < 40) return false;
    const uint32_t headerSize = Le32(d);
    if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124)
        return false;
    if (headerSize > size) return false;
    // Read as signed, so a negative height, the mark of top-down rows, is refused by
    // DimensionsAllowed.
    const int64_t width = static_cast<int32_t>(Le32(d + 4));
    const int64_t height = static_cast<int32_t>(Le32(d + 8));
    const uint16_t planes = Le16(d + 12);
    const uint16_t bitCount = Le16(d + 14);
    const uint32_t compression = Le32(d + 16);
    const uint32_t colorsUsed = Le32(d + 32);
    if (!DimensionsAllowed(width, height) || planes != 1) return false;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return false;
    if (compression != kBiRgb && !(compression == kBiBitfields && (bitCount == 16 || bitCount == 32))) return false;

    std::size_t at = headerSize;
    // Layouts used without explicit masks: 8 bits per channel for 32-bit pixels, 5 bits per
    // channel for 16-bit ones.
    uint32_t masks[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    if (bitCount == 16) {
        masks[0] = 0x7C00u;
        masks[1] = 0x03E0u;
        masks[2] = 0x001Fu;
    }
    if (compression == kBiBitfields) {
        // The masks follow a 40-byte header; longer headers hold them at the same place.
        if (size < 40 + 12) return false;
        for (int i = 0; i < 3; ++i) masks[i] = Le32(d + 40 + 4 * i);
        // Headers of 52 bytes and more already count the masks in headerSize; only the 40-byte one
        // has them as 12 extra bytes.
        if (headerSize == 40) at += 12;
    }
    const uint8_t* palette = nullptr;
    uint32_t paletteCount = 0;
    if (bitCount <= 8) {
        const uint32_t full = 1u << bitCount;
        if (colorsUsed > full) return false;
        // Zero stands for the full palette: 2, 16 or 256 entries. The count is at most 256, so the
        // size test below cannot overflow.
        paletteCount = colorsUsed ? colorsUsed : full;
        if (paletteCount * 4ull > size - at) return false;
        palette = d + at;
        at += paletteCount * 4ull;
    }
    if (!bits) {
        bits = d + at;
        bitsSize = size - at;
    }
    // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, which take 12 bytes.
    const uint64_t stride = ((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4;
    // This one test covers each row read below; the loop does not check the row bytes again.
    if (stride * static_cast<uint64_t>(height) > bitsSize) return false;

    TKwPicture out;
    out.SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height));
    for (int64_t row = 0; row < height; ++row) {
        // With height 3, row 0 of the picture comes from stored row 2.
        const uint8_t* line = bits + stride * static_cast<uint64_t>(height - 1 - row);  // bottom-up
        for (int64_t x = 0; x < width; ++x) {
            uint32_t rgb = 0;
            if (bitCount <= 8) {
                const uint64_t bit = static_cast<uint64_t>(x) * bitCount;
                // Pixels are packed from the high bits down. At 4 bits, x = 3 starts at bit 12:
                // byte 1, shift 0, the low half. At 1 bit, x = 10 is byte 1, shift 5.
                const uint32_t index = (line[bit / 8] >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
                // A palette shorter than the full one leaves index values without an entry.
                if (index >= paletteCount) return false;
                const uint8_t* q = palette + index * 4;  // blue, green, red, reserved
                rgb = (static_cast<uint32_t>(q[2]) << 16) | (q[1] << 8) | q[0];
            } else if (bitCount == 24) {
                const uint8_t* p = line + x * 3;
                rgb = (static_cast<uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
            } else {
                const uint32_t pixel = bitCount == 16 ? Le16(line + x * 2) : Le32(line + x * 4);
                rgb = (Channel(pixel, masks[0]) << 16) | (Channel(pixel, masks[1]) << 8) | Channel(pixel, masks[2]);
            }
            out.SetPixel(static_cast<int32_t>(x), static_cast<int32_t>(row), 0xFF000000u | rgb);
        }
    }
    picture.Assign(out);
    return true;
}

// --- JPEG ----------------------------------------------------------------------------------

struct JpegError {
    // Must stay the first member: libjpeg hands back a pointer to mgr, and the callbacks cast it
    // to JpegError to reach escape.
    jpeg_error_mgr mgr;
    jmp_buf escape;
};

// On success rgb belongs to the caller, who frees it; on failure it is null.
struct JpegImage {
    unsigned width;
    unsigned height;
    unsigned char* rgb;  // malloc'd, width * height * 3
};

// libjpeg requires that this callback does not return, so it jumps to the setjmp in DecodeJpegC.
void JpegErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->escape, 1); }

// Warnings (level -1: corrupt data, a cut stream) end the decode like errors; traces are dropped.
void JpegEmitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0) std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->escape, 1);
}

// Replaces the default, which prints the message to stderr.
void JpegOutputMessage(j_common_ptr) {}

// libjpeg calls this while it works, also while jpeg_start_decompress reads the scans of a
// progressive image, so scan 257 ends the decode there.
void JpegProgress(j_common_ptr cinfo)
{
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kJpegMaxScans) std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->escape, 1);
}

// Decodes into image (rgb malloc'd by us); 0 on success. C-style on purpose: longjmp leaves
// this function, so it holds nothing whose destructor would be skipped.
int DecodeJpegC(const unsigned char* data, unsigned long size, JpegImage* image)
{
    jpeg_decompress_struct cinfo;
    JpegError error;
    jpeg_progress_mgr progress;
    image->rgb = nullptr;
    std::memset(&cinfo, 0, sizeof cinfo);  // a failure inside the create finds nothing to free
    cinfo.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegErrorExit;
    error.mgr.emit_message = JpegEmitMessage;
    error.mgr.output_message = JpegOutputMessage;
    // Set before the create call, which can itself report an error. All later failures land here.
    if (setjmp(error.escape)) {
        // The pointer lives in the caller's struct, so its value survives the jump; a local
        // changed after setjmp might not. Before the malloc it is null, which free accepts.
        std::free(image->rgb);
        image->rgb = nullptr;
        jpeg_destroy_decompress(&cinfo);
        return 1;
    }
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = JpegProgress;
    // Attached after the create call, because that clears the struct apart from a few fields such
    // as err.
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, size);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) std::longjmp(error.escape, 1);
    // Tested between header and start, before libjpeg allocates its working buffers for the image.
    if (!DimensionsAllowed(cinfo.image_width, cinfo.image_height)) std::longjmp(error.escape, 1);
    // Has to come after jpeg_read_header, which sets a default, and before the start. Grey images
    // then also give three bytes per pixel.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 3 || !DimensionsAllowed(cinfo.output_width, cinfo.output_height))
        std::longjmp(error.escape, 1);
    image->width = cinfo.output_width;
    image->height = cinfo.output_height;
    const std::size_t stride = static_cast<std::size_t>(image->width) * 3;
    image->rgb = static_cast<unsigned char*>(std::malloc(stride * image->height));
    if (!image->rgb) std::longjmp(error.escape, 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        // libjpeg advances output_scanline by the rows it delivered, so each row goes to its own
        // place in the buffer.
        JSAMPROW row = image->rgb + stride * cinfo.output_scanline;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) std::longjmp(error.escape, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 0;
}

}  // namespace

bool DecodeBitmap(const uint8_t* Data, std::size_t Size, TKwPicture& Picture)
{
    if (!Data) return false;
    // A bare DIB is not mistaken for a file: it begins with its header size, and none of the
    // accepted sizes starts with these two letters.
    if (Size >= kBitmapFileHeaderSize && Data[0] == 'B' && Data[1] == 'M') {
        // With an offset of 54, bytes 14 to 53 are the 40-byte header and the rows start at byte
        // 54.
        const uint32_t bitsOffset = Le32(Data + 10);
        if (bitsOffset < kBitmapFileHeaderSize || bitsOffset > Size) return false;
        // The rows start where the file header says; the DIB header ends before them.
        return DecodeDib(Data + kBitmapFileHeaderSize, bitsOffset - kBitmapFileHeaderSize, Data + bitsOffset,
                         Size - bitsOffset, Picture);
    }
    return DecodeDib(Data, Size, nullptr, 0, Picture);
}

bool DecodeJpeg(const uint8_t* Data, std::size_t Size, TKwPicture& Picture)
{
    if (!Data || Size == 0) return false;
    JpegImage image{};
    if (DecodeJpegC(Data, static_cast<unsigned long>(Size), &image) != 0) return false;
    TKwPicture out;
    out.SetSize(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height));
    const unsigned char* p = image.rgb;
    for (unsigned y = 0; y < image.height; ++y) {
        for (unsigned x = 0; x < image.width; ++x, p += 3) {
            out.SetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y),
                         0xFF000000u | (static_cast<uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2]);
        }
    }
    std::free(image.rgb);
    Picture.Assign(out);
    return true;
}

}  // namespace kw
