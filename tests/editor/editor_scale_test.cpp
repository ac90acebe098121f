// The editor at each screen scale, offscreen: the size and places each scale gives, artwork
// and text drawn for it (not a 1x picture enlarged), drags that cover the same distance on
// the screen, and back at 1x every pixel as before.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor_fixture.h"
#include "gui/cpopuplist.h"
#include "gui/platform/offscreen_window.h"

namespace {

using test::EditorHost;

const gui::PixelBuffer& shown(EditorHost& host)
{
    return dynamic_cast<gui::OffscreenWindow*>(host.frame()->getPlatformWindow())->image();
}

CRect scaledRect(const CRect& r, double s)
{
    auto at = [s](int v) { return static_cast<int>(std::floor(v * s + 0.5)); };
    return {at(r.left), at(r.top), at(r.right), at(r.bottom)};
}

TEST(EditorScale, AnyFactorTakesTheNearestScaleAndItsSize)
{
    struct Case {
        double factor;
        int hundredths, width, height;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {1.0, 100, 312, 192},  {1.12, 100, 312, 192}, {1.125, 125, 390, 240}, {1.25, 125, 390, 240},
        {1.4, 150, 468, 288},  {1.75, 175, 546, 336}, {1.9, 200, 624, 384},   {2.0, 200, 624, 384},
        {2.3, 250, 780, 480},  {2.75, 300, 936, 576}, {3.0, 300, 936, 576},   {8.0, 300, 936, 576},
        {0.5, 100, 312, 192},  {0.0, 100, 312, 192},  {-2.0, 100, 312, 192},  {nan, 100, 312, 192},
    };
    EditorHost host;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        host.editor()->setScale(c.factor);
        EXPECT_EQ(host.editor()->getScaleHundredths(), c.hundredths);
        EXPECT_EQ(host.editor()->getWidth(), c.width);
        EXPECT_EQ(host.editor()->getHeight(), c.height);
        ASSERT_TRUE(host.open());
        EXPECT_EQ(host.frame()->getPixels().width(), c.width);
        EXPECT_EQ(host.frame()->getPixels().height(), c.height);
        host.close();
    }
}

// Every control sits where the 1x layout puts it, times the scale, rounded half up as the
// artwork generator rounds, so that the boxes of the picture lie under the controls.
TEST(EditorScale, ControlsSitAtTheirScaledPlaces)
{
    for (double s : {1.25, 1.5, 1.75, 2.0, 2.5, 3.0}) {
        SCOPED_TRACE(s);
        EditorHost host;
        host.editor()->setScale(s);
        ASSERT_TRUE(host.open());
        for (const test::Place& place : test::kPlaces) {
            EXPECT_EQ(host.editor()->getKnob(place.tag)->getViewSize(), scaledRect(place.knob, s));
            EXPECT_EQ(host.editor()->getDisplay(place.tag)->getViewSize(), scaledRect(place.display, s));
        }
        EXPECT_EQ(host.editor()->getWindowMenu()->getViewSize(), scaledRect(test::kMenuPlace, s));
        host.close();
    }
}

// A 2 x 2 block of one colour everywhere is what enlarging a 1x picture gives.
int blocksOfMixedColour(const gui::PixelBuffer& image, const CRect& area)
{
    int mixed = 0;
    for (int y = area.top; y + 1 < area.bottom; y += 2)
        for (int x = area.left; x + 1 < area.right; x += 2) {
            const gui::Pixel p = image.at(x, y);
            mixed += p != image.at(x + 1, y) || p != image.at(x, y + 1) || p != image.at(x + 1, y + 1);
        }
    return mixed;
}

TEST(EditorScale, At2xThePictureIs624By384AndDrawnAtFullResolution)
{
    EditorHost host;
    host.setParameter(kCoarse, 0.65f);
    host.editor()->setScale(2.0);
    ASSERT_TRUE(host.open());
    host.idle();
    const gui::PixelBuffer& image = shown(host);
    ASSERT_EQ(image.width(), 624);
    ASSERT_EQ(image.height(), 384);
    // Knob edges and pointers, display texts and the labels are drawn for 2x: their 2 x 2
    // blocks are often of mixed colour, which a doubled 1x picture never has.
    for (const test::Place& place : test::kPlaces) {
        SCOPED_TRACE(place.tag);
        EXPECT_GT(blocksOfMixedColour(image, scaledRect(place.knob, 2.0)), 40) << "the knob";
        EXPECT_GT(blocksOfMixedColour(image, scaledRect(place.display, 2.0)), 20) << "the display's text";
    }
    EXPECT_GT(blocksOfMixedColour(image, scaledRect(test::kMenuPlace, 2.0)), 20) << "the menu's text";
    EXPECT_EQ(host.displayText(kCoarse), "7 st");
    host.close();
}

// The same drag on the screen (the same distance on a screen of that density) gives the same
// value at every scale, from the knob's place at that scale.
TEST(EditorScale, ADragOfTheSamePhysicalDistanceGivesTheSameValue)
{
    for (double s : {1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0}) {
        SCOPED_TRACE(s);
        EditorHost host;
        host.editor()->setScale(s);
        ASSERT_TRUE(host.open());
        const CRect knob = scaledRect(test::placeOf(kCoarse).knob, s);
        const CPoint at = test::centre(knob);
        const int up = static_cast<int>(std::floor(40 * s + 0.5));
        CFrame* frame = host.frame();
        frame->handleEvent({gui::EventType::buttonPress, at, kLButton, {}});
        frame->handleEvent({gui::EventType::motion, at.offset(0, -up), kLButton, {}});
        frame->handleEvent({gui::EventType::buttonRelease, at.offset(0, -up), kLButton, {}});
        EXPECT_FLOAT_EQ(host.getParameter(kCoarse), 0.7f) << "40 of the 200 pixels of the range, above 0.5";
        // A press one 1x pixel outside the knob (scaled) reaches no knob.
        frame->handleEvent({gui::EventType::buttonPress, CPoint(knob.right, at.y), kLButton, {}});
        frame->handleEvent({gui::EventType::motion, CPoint(knob.right, at.y - up), kLButton, {}});
        frame->handleEvent({gui::EventType::buttonRelease, CPoint(knob.right, at.y - up), kLButton, {}});
        EXPECT_FLOAT_EQ(host.getParameter(kCoarse), 0.7f);
        host.close();
    }
}

TEST(EditorScale, TheMenusListGrowsWithTheScale)
{
    EditorHost host;
    host.editor()->setScale(2.0);
    ASSERT_TRUE(host.open());
    const CRect menu = scaledRect(test::kMenuPlace, 2.0);
    host.frame()->handleEvent({gui::EventType::buttonPress, test::centre(menu), kLButton, {}});
    host.frame()->handleEvent({gui::EventType::buttonRelease, test::centre(menu), kLButton, {}});
    ASSERT_TRUE(host.frame()->isPopupOpen());
    EXPECT_EQ(host.frame()->getPopupList()->height(), 2 * 2 * CPopupList::rowHeight + 2);
    host.close();
}

// Whatever scale the editor went through, 1x draws every pixel as a fresh 1x editor does,
// and an open editor given a new scale is built again at its size with the same values.
TEST(EditorScale, RescalingAnOpenEditorKeepsItsValuesAndReturnsTo1xExactly)
{
    EditorHost fresh;
    ASSERT_TRUE(fresh.open());
    fresh.idle();
    const gui::PixelBuffer oneX = shown(fresh);

    EditorHost host;
    ASSERT_TRUE(host.open());
    for (double s : {2.0, 1.25, 3.0, 1.0}) {
        SCOPED_TRACE(s);
        EXPECT_TRUE(host.editor()->setScale(s));
        ASSERT_TRUE(host.editor()->isOpen());
        EXPECT_EQ(host.frame()->getPixels().width(), host.editor()->getWidth());
        EXPECT_EQ(host.displayText(kDryWet), "0 / 100");
    }
    EXPECT_FALSE(host.editor()->setScale(1.0)) << "no change, no rebuild";
    host.idle();
    EXPECT_EQ(shown(host).pixels(), oneX.pixels());
}

// A host that stretches the editor's window (Ardour widens it to its toolbar) sees the whole
// window painted: the picture as it was, the rest in the face's grey, never what was there.
TEST(EditorScale, AStretchedWindowIsPaintedWhole)
{
    for (double s : {1.0, 2.0}) {
        SCOPED_TRACE(s);
        EditorHost host;
        host.editor()->setScale(s);
        ASSERT_TRUE(host.open());
        host.idle();
        const gui::PixelBuffer before = shown(host);
        auto* window = dynamic_cast<gui::OffscreenWindow*>(host.frame()->getPlatformWindow());
        const int width = before.width() + 80, height = before.height() + 10;
        window->resize(width, height);
        host.idle();
        const gui::PixelBuffer& after = window->image();
        int surround = 0, kept = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (x < before.width() && y < before.height())
                    kept += after.at(x, y) == before.at(x, y);
                else
                    surround += after.at(x, y) == 0xC8C8C8;
            }
        EXPECT_EQ(kept, before.width() * before.height());
        EXPECT_EQ(surround, width * height - before.width() * before.height());
        host.close();
    }
}

}  // namespace
