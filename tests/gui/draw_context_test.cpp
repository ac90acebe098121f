/*
 * Draws through a CDrawContext into small pixel buffers and then reads the pixels back. Each test
 * makes its own buffers and contexts; countPixels and inkBounds turn a result into a count, which
 * shows holes, and a bounding box, which shows strays. The width test takes its expected values
 * from the font face itself rather than from stored pictures.
 */
#include <gtest/gtest.h>

#include <string>

#include "gui/cdrawcontext.h"
#include "gui/font.h"

namespace {

// Neither black nor white, so both the black shapes and the copied white pixels stand out against
// it.
constexpr gui::Pixel grey = 0x808080;

int countPixels(const gui::PixelBuffer& b, gui::Pixel p, const CRect& r)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += b.at(x, y) == p;
    return n;
}

// Returns the smallest rectangle around the pixels that differ from background, right and bottom
// exclusive: a lone pixel at (2, 3) gives (2, 3, 3, 4). Starting inside out lets the first such
// pixel set all four sides; with none, the inverted start value comes back.
CRect inkBounds(const gui::PixelBuffer& b, gui::Pixel background)
{
    CRect ink(b.width(), b.height(), -1, -1);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (b.at(x, y) != background)
                ink = CRect(std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1),
                            std::max(ink.bottom, y + 1));
    return ink;
}

TEST(DrawContext, FillCoversTheRectangleWithoutItsRightAndBottomEdges)
{
    gui::PixelBuffer b(10, 10, grey);
    CDrawContext c(b);
    c.setFillColor(kBlackCColor);
    c.fillRect(CRect(2, 3, 6, 8));
    EXPECT_EQ(countPixels(b, 0, CRect(0, 0, 10, 10)), 4 * 5);
    EXPECT_EQ(inkBounds(b, grey), CRect(2, 3, 6, 8));
}

TEST(DrawContext, OutlineWalksAllFourCornersIncludingRightAndBottom)
{
    gui::PixelBuffer b(10, 10, grey);
    CDrawContext c(b);
    c.setFrameColor(kBlackCColor);
    c.drawRect(CRect(2, 3, 6, 8));
    EXPECT_EQ(inkBounds(b, grey), CRect(2, 3, 7, 9));
    // The outline is 5 pixels wide and 6 high: two full rows of 5, then 4 more in each side
    // column, as corners count once.
    EXPECT_EQ(countPixels(b, 0, CRect(0, 0, 10, 10)), 2 * 5 + 2 * 4);
    EXPECT_EQ(countPixels(b, grey, CRect(3, 4, 6, 8)), 3 * 4) << "inside stays untouched";
}

TEST(DrawContext, ClipRectangleBoundsEveryOperation)
{
    gui::PixelBuffer b(10, 10, grey);
    CDrawContext c(b);
    c.setClipRect(CRect(4, 4, 7, 7));
    c.setFillColor(kBlackCColor);
    c.fillRect(CRect(0, 0, 10, 10));
    c.setFrameColor(kBlackCColor);
    c.drawLine(CPoint(0, 9), CPoint(9, 0));
    c.setFontColor(kBlackCColor);
    c.drawString("WWWW", CRect(0, 0, 10, 10));
    // The fill alone covers the clip rectangle, so the box can only be larger if one of the three
    // operations drew outside it.
    EXPECT_EQ(inkBounds(b, grey), CRect(4, 4, 7, 7));
}

TEST(DrawContext, TransparentCopyLetsPureWhiteShowWhatIsUnder)
{
    gui::PixelBuffer source(2, 4);
    source.set(0, 2, 0xFFFFFF);
    source.set(1, 2, 0xFFFFFE);  // nearly white is a colour like any other
    source.set(0, 3, 0x123456);
    source.set(1, 3, 0xFFFFFF);
    for (bool transparent : {false, true}) {
        gui::PixelBuffer b(4, 4, grey);
        CDrawContext c(b);
        // Copies the source's lower two rows: (0, 2) lands on (1, 1) and (1, 3) on (2, 2).
        c.drawPixels(source, CRect(1, 1, 3, 3), CPoint(0, 2), transparent);
        EXPECT_EQ(b.at(1, 1), transparent ? grey : 0xFFFFFF);
        EXPECT_EQ(b.at(2, 1), 0xFFFFFEu);
        EXPECT_EQ(b.at(1, 2), 0x123456u);
        EXPECT_EQ(b.at(2, 2), transparent ? grey : 0xFFFFFF);
        EXPECT_EQ(b.at(0, 0), grey);
        EXPECT_EQ(b.at(3, 3), grey);
    }
}

TEST(DrawContext, TextWidthsFollowTheFontsFractionalAdvances)
{
    const gui::FontFace& face = gui::boldSans12();
    gui::PixelBuffer b(1, 1);
    CDrawContext c(b);
    struct Case {
        const char* text;
    } cases[] = {{""}, {"0"}, {"-100.0 %"}, {"300  ms"}, {"100 / 0"}, {"triang"}, {"cos^2"}};
    for (const Case& k : cases) {
        int total = 0;
        for (const char* p = k.text; *p; ++p)
            total += face.glyph(static_cast<unsigned char>(*p)).advance;
        // Advances are in 1/64 pixel and rounded once, after adding. Three digits of about 427
        // make 1281, which gives 20 pixels; rounding each to 7 first would give 21.
        EXPECT_EQ(c.getStringWidth(k.text), (total + 32) / 64) << k.text;
    }
    // Liberation Sans Bold keeps Arial Bold's widths: digits are 0.556 em.
    EXPECT_EQ(face.glyph('0').advance, face.glyph('9').advance);
    EXPECT_NEAR(face.glyph('0').advance / 64.0, 12 * 0.556, 0.01);
    EXPECT_EQ(face.lineHeight(), 14);
}

TEST(DrawContext, TextIsCentredInItsBox)
{
    // A box of the displays' size; ink must sit centred within a pixel either way.
    for (const char* text : {"0 st", "-24 st", "50 / 50", "H"}) {
        gui::PixelBuffer b(48, 16, 0);
        CDrawContext c(b);
        c.setFontColor(kWhiteCColor);
        c.drawString(text, CRect(0, 0, 48, 16));
        CRect ink = inkBounds(b, 0);
        ASSERT_FALSE(ink.isEmpty()) << text;
        // right is exclusive, so exactly centred ink gives left + right = 48. The sum doubles an
        // offset, so 3 stands for 1.5 pixels.
        EXPECT_LE(std::abs((ink.left + ink.right) - 48), 3) << text;
        // Cap height 9 over a 14-pixel line centred in 16 rows: from row 3 down to 11.
        EXPECT_GE(ink.top, 2) << text;
        EXPECT_LE(ink.bottom, 14) << text;
    }
}

TEST(DrawContext, UnknownCharactersDrawAsQuestionMarks)
{
    gui::PixelBuffer a(20, 16, 0), q(20, 16, 0);
    CDrawContext ca(a), cq(q);
    ca.drawString("\x7f", CRect(0, 0, 20, 16));
    cq.drawString("?", CRect(0, 0, 20, 16));
    EXPECT_EQ(a.pixels(), q.pixels());
}

}  // namespace
