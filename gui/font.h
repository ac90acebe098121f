// The kit's one typeface, embedded: Liberation Sans Bold at 12 pixels (the width Arial Bold
// 12 gives) and at the sizes the editor's scales make of 12 (15, 18, 21, 24, 30, 36),
// rasterised by tools/generate_font_table.py into 8-bit coverage masks.
#pragma once

#include <cstdint>

namespace gui {

struct GlyphInfo {
    std::uint16_t advance;  // pen advance in 1/64 pixel
    std::int8_t left;       // mask's left edge relative to the pen
    std::int8_t top;        // mask's top row below the line's top (ascent above the baseline)
    std::uint8_t width;     // mask size; 0 for blank glyphs
    std::uint8_t height;
    std::uint16_t offset;   // first coverage byte of the mask
};

struct FontFace {
    int ascent;   // pixels above the baseline
    int descent;  // pixels below it
    int firstChar;
    int lastChar;
    const GlyphInfo* glyphs;         // lastChar - firstChar + 1 entries
    const unsigned char* coverage;   // 0 = background, 255 = full text colour

    // Characters outside the table are shown as '?'.
    const GlyphInfo& glyph(unsigned char c) const
    {
        int code = (c < firstChar || c > lastChar) ? '?' : c;
        return glyphs[code - firstChar];
    }
    int lineHeight() const { return ascent + descent; }
};

const FontFace& boldSans12();
// Any thread: the embedded size nearest pixelSize (12 for anything up to 13).
const FontFace& boldSans(int pixelSize);

}  // namespace gui
