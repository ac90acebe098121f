/*
 * Writes pixels straight into the target buffer, with drawing bounded by clipRect. Fills and
 * bitmap copies intersect their rectangle with it once, while lines and text test each pixel in
 * plot or blendPixel. clipRect is itself kept inside the buffer, and the loops that write through
 * row pointers rely on that instead of checking bounds again.
 */
#include "gui/cdrawcontext.h"

#include <cstdlib>

#include "gui/font.h"

using gui::Pixel;

CDrawContext::CDrawContext(gui::PixelBuffer& buffer) : target(buffer), font(&gui::boldSans12())
{
    resetClipRect();
}

void CDrawContext::setClipRect(const CRect& clip)
{
    clipRect = clip.intersect(CRect(0, 0, target.width(), target.height()));
}

void CDrawContext::resetClipRect()
{
    clipRect = CRect(0, 0, target.width(), target.height());
}

void CDrawContext::setFont(CFont, int size, int style)
{
    font = size > 0 ? &gui::boldSans(size) : &gui::boldSans12();
    fontStyle = style;
}

void CDrawContext::plot(int x, int y, Pixel colour)
{
    if (clipRect.pointInside(CPoint(x, y)))
        target.set(x, y, colour);
}

void CDrawContext::blendPixel(int x, int y, Pixel colour, unsigned coverage)
{
    if (coverage == 0 || !clipRect.pointInside(CPoint(x, y)))
        return;
    Pixel under = target.at(x, y);
    Pixel out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        unsigned fg = (colour >> shift) & 0xFF;
        unsigned bg = (under >> shift) & 0xFF;
        // Adding 127 rounds to the nearest level: background 100, colour 200 and coverage 128 give
        // (12700 + 25600 + 127) / 255 = 150, and coverage 255 gives the colour itself.
        out |= Pixel((bg * (255 - coverage) + fg * coverage + 127) / 255) << shift;
    }
    target.set(x, y, out);
}

void CDrawContext::fillRect(const CRect& r)
{
    CRect area = r.intersect(clipRect);
    Pixel colour = gui::toPixel(fillColor);
    for (int y = area.top; y < area.bottom; ++y) {
        Pixel* row = target.row(y);
        for (int x = area.left; x < area.right; ++x)
            row[x] = colour;
    }
}

void CDrawContext::drawRect(const CRect& r)
{
    drawLine(CPoint(r.left, r.top), CPoint(r.right, r.top));
    drawLine(CPoint(r.left, r.bottom), CPoint(r.right, r.bottom));
    drawLine(CPoint(r.left, r.top), CPoint(r.left, r.bottom));
    drawLine(CPoint(r.right, r.top), CPoint(r.right, r.bottom));
}

void CDrawContext::drawLine(const CPoint& from, const CPoint& to)
{
    // Bresenham: exact end points, no gaps, no double plots.
    Pixel colour = gui::toPixel(frameColor);
    int dx = std::abs(to.x - from.x), sx = from.x < to.x ? 1 : -1;
    int dy = -std::abs(to.y - from.y), sy = from.y < to.y ? 1 : -1;
    // dy is negative, so err weighs both axes in one number. From (0,0) to (3,1) it starts at 3 -
    // 1 = 2, and the points plotted are (0,0), (1,0), (2,1) and (3,1).
    int err = dx + dy;
    int x = from.x, y = from.y;
    for (;;) {
        plot(x, y, colour);
        if (x == to.x && y == to.y)
            break;
        // Taken once for both tests, since the first may change err; both can pass, which makes a
        // diagonal step.
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

int CDrawContext::getStringWidth(const char* text) const
{
    int pen = 0;  // 1/64 pixel: advances are fractional, positions are rounded
    for (const char* c = text; *c; ++c)
        pen += font->glyph(static_cast<unsigned char>(*c)).advance;
    // Adding 32, half a pixel, rounds to nearest: a sum of 100 gives 132 >> 6 = 2 pixels.
    return (pen + 32) >> 6;
}

void CDrawContext::drawString(const char* text, const CRect& r, CHoriTxtAlign align)
{
    CRect saved = clipRect;
    clipRect = clipRect.intersect(r);
    int width = getStringWidth(text);
    int x0 = r.left;
    if (align == kCenterText)
        x0 = r.left + (r.width() - width) / 2;
    else if (align == kRightText)
        x0 = r.right - width;
    int lineTop = r.top + (r.height() - font->lineHeight()) / 2;
    Pixel colour = gui::toPixel(fontColor);
    int pen = 0;
    for (const char* c = text; *c; ++c) {
        const gui::GlyphInfo& g = font->glyph(static_cast<unsigned char>(*c));
        // Rounds the running sum for this glyph only; pen keeps its fraction, so rounding errors
        // don't build up along the text.
        int gx = x0 + ((pen + 32) >> 6) + g.left;
        int gy = lineTop + g.top;
        const unsigned char* mask = font->coverage + g.offset;
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                blendPixel(gx + x, gy + y, colour, mask[y * g.width + x]);
        pen += g.advance;
    }
    if (fontStyle & kUnderlineFace) {
        // Plotted while the clip is still narrowed, so the line is cut to r like the glyphs.
        int y = lineTop + font->ascent + 1;
        for (int x = x0; x < x0 + width; ++x)
            plot(x, y, colour);
    }
    clipRect = saved;
}

void CDrawContext::drawPixels(const gui::PixelBuffer& source, const CRect& dest, const CPoint& offset,
                              bool transparent)
{
    CRect area = dest.intersect(clipRect);
    for (int y = area.top; y < area.bottom; ++y) {
        // Counts from the uncut dest, so clipping hides source rows instead of shifting them: with
        // dest.top 10, a clip starting at 15 and offset.y 0, the first row read is 5.
        int sy = offset.y + (y - dest.top);
        if (sy < 0 || sy >= source.height())
            continue;
        const Pixel* from = source.row(sy);
        Pixel* to = target.row(y);
        for (int x = area.left; x < area.right; ++x) {
            int sx = offset.x + (x - dest.left);
            if (sx < 0 || sx >= source.width())
                continue;
            Pixel p = from[sx];
            if (!transparent || p != gui::kTransparentPixel)
                to[x] = p;
        }
    }
}
