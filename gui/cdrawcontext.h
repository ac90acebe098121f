// The kit's software renderer: every view draws through it into a 32-bit pixel buffer, the
// same code for every platform back end and for tests. Nothing here allocates.
#pragma once

#include "gui/ccolor.h"
#include "gui/crect.h"
#include "gui/pixel_buffer.h"

// Font identifiers of the kit. All of them draw with the one embedded face, at 12 pixels
// unless a size is given.
enum CFont { kSystemFont = 0, kNormalFontVeryBig = 1, kNormalFontBig = 2, kNormalFont = 3, kNormalFontSmall = 4 };
// Text face bits; the embedded face is bold, and kUnderlineFace adds a line under the text.
enum CTxtFace { kNormalFace = 0, kBoldFace = 1, kItalicFace = 2, kUnderlineFace = 4 };
enum CHoriTxtAlign { kLeftText = 0, kCenterText = 1, kRightText = 2 };

namespace gui {
struct FontFace;
}

class CDrawContext {
public:
    explicit CDrawContext(gui::PixelBuffer& target);

    // Everything drawn is cut to this rectangle (and to the buffer).
    void setClipRect(const CRect& clip);
    void resetClipRect();

    void setFrameColor(const CColor& c) { frameColor = c; }
    void setFillColor(const CColor& c) { fillColor = c; }
    void setFontColor(const CColor& c) { fontColor = c; }
    // size in pixels: 0 is 12, others the nearest embedded size (gui/font.h).
    void setFont(CFont font, int size = 0, int style = kBoldFace);

    // Fills the rectangle (right and bottom excluded) with the fill colour.
    void fillRect(const CRect& r);
    // Outlines the rectangle in the frame colour the way a pen walks its four corners: the
    // columns left and right and the rows top and bottom, right and bottom included.
    void drawRect(const CRect& r);
    // A one-pixel line between two points, both included.
    void drawLine(const CPoint& from, const CPoint& to);

    // Pixel width of the text in the current font.
    int getStringWidth(const char* text) const;
    // One line of text in the font colour, centred vertically in r and aligned horizontally,
    // cut to r. Coverage is blended into what is already there.
    void drawString(const char* text, const CRect& r, CHoriTxtAlign align = kCenterText);

    // Copies source pixels from offset onwards into dest; with transparent, pure white
    // source pixels leave the destination as it is.
    void drawPixels(const gui::PixelBuffer& source, const CRect& dest, const CPoint& offset, bool transparent);

private:
    void blendPixel(int x, int y, gui::Pixel colour, unsigned coverage);
    void plot(int x, int y, gui::Pixel colour);

    gui::PixelBuffer& target;
    CRect clipRect;
    CColor frameColor = kBlackCColor;
    CColor fillColor = kWhiteCColor;
    CColor fontColor = kWhiteCColor;
    const gui::FontFace* font;
    int fontStyle = kBoldFace;
};
