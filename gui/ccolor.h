// A colour as the kit's drawing operations take it, and the 32-bit pixel it becomes.
#pragma once

#include <cstdint>

struct CColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    friend constexpr bool operator==(const CColor&, const CColor&) = default;
};

inline constexpr CColor kBlackCColor{0, 0, 0, 255};
inline constexpr CColor kWhiteCColor{255, 255, 255, 255};

namespace gui {

// Pixels are 0x00RRGGBB words, the layout X11 TrueColor images and Windows DIBs both take.
using Pixel = std::uint32_t;

constexpr Pixel toPixel(const CColor& c)
{
    return (Pixel(c.red) << 16) | (Pixel(c.green) << 8) | Pixel(c.blue);
}
constexpr CColor toColor(Pixel p)
{
    return {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p), 255};
}

// Pure white: the colour a bitmap drawn with transparency lets the background show through.
inline constexpr Pixel kTransparentPixel = 0xFFFFFF;

}  // namespace gui
