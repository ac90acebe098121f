// Reads Windows bitmaps: a whole .bmp file, or the packed form (info header, palette,
// pixels) that Windows keeps in a module's bitmap resources.
#pragma once

#include <cstddef>

#include "gui/pixel_buffer.h"

namespace gui {

// Uncompressed 8-bit palettised, 24-bit and 32-bit images, bottom-up or top-down. Anything
// else, or data too short for what its header claims, gives an empty buffer.
PixelBuffer decodeBmp(const unsigned char* data, std::size_t size);

// A .bmp file packed as tools/make_artwork.py packs the larger scales' pictures: a 32-bit
// little-endian distance D, then a zlib stream of the file in which each pixel byte from D
// bytes into the pixel array on holds its difference (mod 256) from the byte D before it.
// Damaged data gives an empty buffer.
PixelBuffer decodePackedBmp(const unsigned char* data, std::size_t size);

}  // namespace gui
