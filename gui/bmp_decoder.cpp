/*
 * Turns bitmap bytes into a top-down buffer of 0x00RRGGBB pixels. decodeBmp checks the header, the
 * palette and the pixel array against the size before it reads a pixel, and a failed check gives
 * an empty buffer. decodePackedBmp inflates its input, undoes the differences in place and hands
 * the resulting file to decodeBmp.
 */
#include "gui/bmp_decoder.h"

#include <cstdint>

#include "gui/inflate.h"

namespace gui {
namespace {

std::uint32_t le16(const unsigned char* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }

constexpr std::size_t fileHeaderSize = 14;
constexpr std::size_t infoHeaderSize = 40;
constexpr std::uint32_t uncompressed = 0;  // BI_RGB
constexpr int largestSide = 16384;         // a guard against absurd headers, not a format limit

}  // namespace

PixelBuffer decodeBmp(const unsigned char* data, std::size_t size)
{
    if (data == nullptr)
        return {};
    // A file starts with "BM" and says where its pixels are; a packed resource has the pixels
    // right after the palette.
    std::size_t info = 0;
    std::size_t pixelOffset = 0;
    bool whole = size >= fileHeaderSize && data[0] == 'B' && data[1] == 'M';
    if (whole) {
        info = fileHeaderSize;
        pixelOffset = le32(data + 10);
    }
    if (size < info + infoHeaderSize)
        return {};
    const unsigned char* h = data + info;
    std::uint32_t headerSize = le32(h);
    auto width = static_cast<std::int32_t>(le32(h + 4));
    auto height = static_cast<std::int32_t>(le32(h + 8));
    std::uint32_t bits = le16(h + 14);
    std::uint32_t compression = le32(h + 16);
    std::uint32_t coloursUsed = le32(h + 32);
    bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (headerSize < infoHeaderSize || le16(h + 12) != 1 || compression != uncompressed || width <= 0 ||
        height <= 0 || width > largestSide || height > largestSide || (bits != 8 && bits != 24 && bits != 32))
        return {};

    // Zero colours in an 8-bit header means the full palette of 256.
    std::size_t paletteEntries = bits == 8 ? (coloursUsed ? coloursUsed : 256) : 0;
    if (paletteEntries > 256)
        return {};
    std::size_t palette = info + headerSize;
    if (palette + paletteEntries * 4 > size)
        return {};
    if (!whole)
        pixelOffset = palette + paletteEntries * 4;

    // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits take 9 bytes, and (9 + 3) & ~3
    // gives a stride of 12.
    std::size_t stride = (std::size_t(width) * bits / 8 + 3) & ~std::size_t(3);
    // Comparing pixelOffset with size first keeps the unsigned subtraction from wrapping.
    if (pixelOffset > size || size - pixelOffset < stride * std::size_t(height))
        return {};

    PixelBuffer image(width, height);
    for (int y = 0; y < height; ++y) {
        const unsigned char* src = data + pixelOffset + stride * std::size_t(topDown ? y : height - 1 - y);
        Pixel* dst = image.row(y);
        for (int x = 0; x < width; ++x) {
            const unsigned char* bgr;
            if (bits == 8) {
                unsigned index = src[x];
                // A palette may hold fewer than 256 colours, so an index can point past its end;
                // one such pixel discards the image.
                if (index >= paletteEntries)
                    return {};
                bgr = data + palette + index * 4;
            } else {
                bgr = src + std::size_t(x) * (bits / 8);
            }
            // The top byte stays zero even for a 32-bit source, whose fourth byte is ignored, so
            // pure white compares equal to gui::kTransparentPixel.
            dst[x] = Pixel(bgr[2]) << 16 | Pixel(bgr[1]) << 8 | Pixel(bgr[0]);
        }
    }
    return image;
}

PixelBuffer decodePackedBmp(const unsigned char* data, std::size_t size)
{
    if (data == nullptr || size < 4)
        return {};
    std::size_t distance = le32(data);
    std::vector<unsigned char> file = inflateZlib(data + 4, size - 4);
    if (file.size() < fileHeaderSize + infoHeaderSize || file[0] != 'B' || file[1] != 'M')
        return {};
    std::size_t start = std::size_t(le32(file.data() + 10));
    if (distance > 0 && start <= file.size()) {
        // Runs forwards because each byte adds one already restored: with distance 1, stored 10,
        // 2, 255 become 10, 12 and 267 mod 256 = 11.
        for (std::size_t i = start + distance; i < file.size(); ++i)
            file[i] = static_cast<unsigned char>(file[i] + file[i - distance]);
    }
    return decodeBmp(file.data(), file.size());
}

}  // namespace gui
