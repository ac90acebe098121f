// What the kit gives an editor at a larger screen scale: text from the face nearest the
// size asked, knobs whose drag covers as many more pixels, pop-up lists that grow with their
// menu's text, and a frame that paints all of a window a host made larger than asked.
#include <gtest/gtest.h>

#include <algorithm>

#include "gui/canimknob.h"
#include "gui/cdrawcontext.h"
#include "gui/cframe.h"
#include "gui/coptionmenu.h"
#include "gui/cpopuplist.h"
#include "gui/font.h"
#include "gui/platform/offscreen_window.h"
#include "kit_fixture.h"

namespace {

TEST(ScaledText, EachSizeTakesTheNearestFaceAndGrowsWithIt)
{
    struct Case {
        int asked;
        int face;  // the size of the face given
    };
    const Case cases[] = {{0, 12}, {12, 12}, {13, 12}, {14, 15}, {15, 15}, {18, 18}, {20, 21},
                          {24, 24}, {27, 30}, {30, 30}, {36, 36}, {90, 36}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const gui::FontFace& face = c.asked == 0 ? gui::boldSans12() : gui::boldSans(c.asked);
        EXPECT_EQ(&face, c.face == 12 ? &gui::boldSans12() : &gui::boldSans(c.face));
        gui::PixelBuffer scratch(1, 1);
        CDrawContext context(scratch);
        context.setFont(kNormalFont, c.face);
        const int width = context.getStringWidth("Dry/Wet 0 / 100");
        context.setFont(kNormalFont, 12);
        const int base = context.getStringWidth("Dry/Wet 0 / 100");
        // Advances are the font's own at each size: within a pixel or two of proportional.
        EXPECT_NEAR(width, base * c.face / 12.0, 3.0);
        EXPECT_NEAR(face.lineHeight(), 14 * c.face / 12.0, 1.5);
    }
}

TEST(ScaledText, LargerTextIsDrawnAtItsOwnResolution)
{
    // A pixel-doubled 12-pixel text would come in 2 x 2 blocks of one colour.
    gui::PixelBuffer image(120, 40, 0);
    CDrawContext context(image);
    context.setFont(kNormalFont, 24);
    context.setFontColor(kWhiteCColor);
    context.drawString("Coarse 7 st", CRect(0, 0, 120, 40));
    int mixedBlocks = 0, inkedBlocks = 0;
    for (int y = 0; y < 40; y += 2)
        for (int x = 0; x < 120; x += 2) {
            const gui::Pixel p = image.at(x, y);
            inkedBlocks += p != 0;
            mixedBlocks += p != image.at(x + 1, y) || p != image.at(x, y + 1) || p != image.at(x + 1, y + 1);
        }
    EXPECT_GT(inkedBlocks, 50);
    EXPECT_GT(mixedBlocks, inkedBlocks / 2);
}

TEST(ScaledKnob, TheWholeRangeTakesTheTravelSet)
{
    struct Case {
        int travel;  // 0: the default
        int distance;
        float value;
    };
    const Case cases[] = {{0, 50, 0.75f}, {200, 50, 0.75f}, {400, 100, 0.75f}, {250, 50, 0.7f},
                          {600, -150, 0.25f}, {400, 400, 1.0f}, {-5, 50, 0.75f}};
    CBitmap* strip = test::numberedStrip(101, 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "travel " << c.travel << ", " << c.distance << " pixels");
        test::RecordingListener listener;
        auto* knob = new CAnimKnob(CRect(0, 0, 64, 64), &listener, 3, 101, 64, strip);
        if (c.travel != 0)
            knob->setTravel(c.travel);
        knob->setValue(0.5f);
        ASSERT_EQ(knob->onMouseDown(CPoint(32, 32), kLButton), kMouseEventHandled);
        knob->onMouseUp(CPoint(32, 32 - c.distance), kLButton);
        EXPECT_FLOAT_EQ(knob->getValue(), c.value);
        knob->forget();
    }
    strip->forget();
}

TEST(ScaledPopup, AListGrowsWithItsMenusText)
{
    struct Case {
        int fontSize;  // 0: the kit's 12
        int rowHeight;
    };
    const Case cases[] = {{0, 18}, {12, 18}, {15, 23}, {24, 36}, {36, 54}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fontSize);
        auto* menu = new COptionMenu(CRect(0, 0, 200, 32), nullptr, 2, nullptr, nullptr, kCheckStyle);
        menu->addEntry("triang");
        menu->addEntry("cos^2");
        menu->setFontSize(c.fontSize);
        {
            CPopupList list(*menu);
            EXPECT_EQ(list.height(), 2 * c.rowHeight + 2);
            EXPECT_EQ(list.entryRect(1).top, 1 + c.rowHeight);
            EXPECT_EQ(list.entryAt(CPoint(20, 1 + c.rowHeight + c.rowHeight / 2)), 1);
            EXPECT_GE(list.width(), 200);
        }
        menu->forget();
    }
}

// A host that makes the window larger than the frame (and later smaller and larger again):
// every pixel of it is painted, the picture where it was, the rest in the frame's colour.
TEST(StretchedFrame, EveryPixelOfALargerWindowIsPainted)
{
    constexpr gui::Pixel kPicture = 0x336699;
    constexpr CColor kSurround{200, 190, 180, 255};
    CBitmap* background = test::plainBitmap(120, 80, kPicture);
    auto* frame = new CFrame(CRect(0, 0, 120, 80), nullptr, nullptr);
    frame->setBackground(background);
    frame->setBackgroundColor(kSurround);
    frame->addView(new CView(CRect(100, 60, 120, 80)));
    frame->draw();
    auto* window = dynamic_cast<gui::OffscreenWindow*>(frame->getPlatformWindow());
    ASSERT_NE(window, nullptr);
    const gui::PixelBuffer before = window->image();

    struct Size {
        int width, height;
    };
    for (Size size : {Size{200, 80}, Size{200, 130}, Size{90, 60}, Size{160, 100}}) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        window->resize(size.width, size.height);
        frame->idle();
        const gui::PixelBuffer& shown = window->image();
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const gui::Pixel expected = x < 120 && y < 80 ? before.at(x, y) : gui::toPixel(kSurround);
                ASSERT_EQ(shown.at(x, y), expected) << x << ", " << y;
            }
    }
    delete frame;
    background->forget();
}

}  // namespace
