// Small .bmp files made in memory, for decoding and drawing tests.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/pixel_buffer.h"

namespace test {

// Appends the low 16 bits with the least significant byte first, the order BMP uses; higher bits
// are dropped.
inline void put16(std::vector<unsigned char>& out, std::uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
inline void put32(std::vector<unsigned char>& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Writes image as an uncompressed file of 8 bits (palette built from its colours, at most
// 256) or 24 bits; bottom-up unless topDown; packed leaves out the file header.
inline std::vector<unsigned char> makeBmp(const gui::PixelBuffer& image, int bits, bool topDown = false,
                                          bool packed = false)
{
    std::vector<gui::Pixel> palette;
    std::vector<unsigned char> indices;
    if (bits == 8) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                gui::Pixel p = image.at(x, y);
                std::size_t i = 0;
                // A linear search numbers the colours in order of first appearance, top row first.
                // A 257th colour would wrap to index 0 in the cast below, so the caller must keep
                // to 256.
                while (i < palette.size() && palette[i] != p)
                    ++i;
                if (i == palette.size())
                    palette.push_back(p);
                indices.push_back(static_cast<unsigned char>(i));
            }
        // Filled up with black to the 256 entries the header declares, so the pixel offset does
        // not depend on how many colours the picture has.
        palette.resize(256, 0);
    }
    // Rows are padded to a multiple of 4 bytes: 5 pixels take 5, so 8 bytes at 8 bits, and 15, so
    // 16 bytes at 24 bits.
    std::size_t stride = (std::size_t(image.width()) * bits / 8 + 3) & ~std::size_t(3);
    std::size_t header = packed ? 0 : 14;
    // With the file header this is 14 + 40 + 1024 = 1078 at 8 bits and 14 + 40 = 54 at 24 bits,
    // where the palette stays empty.
    std::size_t offset = header + 40 + palette.size() * 4;
    std::vector<unsigned char> out;
    if (!packed) {
        out.push_back('B');
        out.push_back('M');
        put32(out, std::uint32_t(offset + stride * image.height()));
        put32(out, 0);
        put32(out, std::uint32_t(offset));
    }
    put32(out, 40);
    put32(out, std::uint32_t(image.width()));
    // A negative height marks rows stored top first; -3 goes out as 0xFFFFFFFD.
    put32(out, std::uint32_t(topDown ? -image.height() : image.height()));
    put16(out, 1);
    put16(out, std::uint32_t(bits));
    put32(out, 0);
    put32(out, std::uint32_t(stride * image.height()));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, bits == 8 ? 256 : 0);
    put32(out, 0);
    // Each entry is blue, green, red and an unused zero byte.
    for (gui::Pixel p : palette) {
        out.push_back(static_cast<unsigned char>(p));
        out.push_back(static_cast<unsigned char>(p >> 8));
        out.push_back(static_cast<unsigned char>(p >> 16));
        out.push_back(0);
    }
    for (int row = 0; row < image.height(); ++row) {
        // With 3 rows bottom-up, file rows 0, 1, 2 take picture rows 2, 1, 0.
        int y = topDown ? row : image.height() - 1 - row;
        std::size_t start = out.size();
        for (int x = 0; x < image.width(); ++x) {
            if (bits == 8) {
                out.push_back(indices[std::size_t(y) * image.width() + x]);
            } else {
                gui::Pixel p = image.at(x, y);
                out.push_back(static_cast<unsigned char>(p));
                out.push_back(static_cast<unsigned char>(p >> 8));
                out.push_back(static_cast<unsigned char>(p >> 16));
            }
        }
        out.resize(start + stride, 0);
    }
    return out;
}

}  // namespace test
