/*
 * Sends idle calls and events to a CFrame and checks the result in three places: the draw counts
 * of its views, the reports to a listener, and the picture its offscreen window holds. Views draw
 * into the frame's buffer, which is then presented to the window, so pixels read through shown()
 * prove both steps. The fixture builds a fresh frame and background for each of its tests; the
 * last test draws a CParamDisplay straight into a buffer without a frame.
 */
#include <gtest/gtest.h>

#include "gui/canimknob.h"
#include "gui/cframe.h"
#include "gui/cparamdisplay.h"
#include "gui/platform/offscreen_window.h"
#include "kit_fixture.h"

namespace {

// Counts its own draws: which views a frame redraws, and when.
class CountingView : public CView {
public:
    // destroyed, when given, is counted up by the destructor and must outlive the view.
    explicit CountingView(const CRect& r, int* destroyed = nullptr) : CView(r), destroyedFlag(destroyed) {}
    ~CountingView() override
    {
        if (destroyedFlag)
            ++*destroyedFlag;
    }
    void draw(CDrawContext* context) override
    {
        ++draws;
        CView::draw(context);
    }
    int draws = 0;
    int* destroyedFlag;
};

constexpr gui::Pixel backgroundColour = 0x336699;

struct FrameTest : ::testing::Test {
    void SetUp() override
    {
        background = test::plainBitmap(120, 80, backgroundColour);
        frame = new CFrame(CRect(0, 0, 120, 80), nullptr, nullptr);
        frame->setBackground(background);
    }
    void TearDown() override
    {
        // A test may have deleted the frame and set it to null, which makes this a no-op. The
        // background is still valid afterwards because the fixture holds its own reference.
        delete frame;
        background->forget();
    }
    const gui::PixelBuffer& shown() const
    {
        // Reads the window's picture, not the frame's buffer; use the reference only while the
        // frame exists.
        return dynamic_cast<gui::OffscreenWindow*>(frame->getPlatformWindow())->image();
    }

    CBitmap* background = nullptr;
    CFrame* frame = nullptr;
};

TEST_F(FrameTest, OwnsItsViewsAndHoldsItsBackground)
{
    int destroyed = 0;
    frame->addView(new CountingView(CRect(0, 0, 10, 10), &destroyed));
    frame->addView(new CountingView(CRect(10, 0, 20, 10), &destroyed));
    EXPECT_EQ(background->getNbReference(), 2);
    delete frame;
    // Keeps TearDown from deleting the frame twice.
    frame = nullptr;
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(background->getNbReference(), 1);
}

TEST_F(FrameTest, RemovedViewsAreForgottenUnlessKept)
{
    int destroyed = 0;
    auto* kept = new CountingView(CRect(0, 0, 10, 10), &destroyed);
    auto* dropped = new CountingView(CRect(0, 0, 10, 10), &destroyed);
    frame->addView(kept);
    frame->addView(dropped);
    EXPECT_TRUE(frame->removeView(kept, false));
    EXPECT_TRUE(frame->removeView(dropped));
    EXPECT_FALSE(frame->removeView(dropped)) << "already gone";
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(kept->getFrame(), nullptr);
    // Removing it with false left this reference to the test; dropping it deletes the view while
    // destroyed is still in scope.
    kept->forget();
}

TEST_F(FrameTest, FirstIdleDrawsEverythingLaterOnlyDirtyViews)
{
    auto* a = new CountingView(CRect(0, 0, 10, 10));
    auto* b = new CountingView(CRect(50, 50, 60, 60));
    frame->addView(a);
    frame->addView(b);
    frame->idle();
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(b->draws, 1);
    EXPECT_EQ(shown().pixels(), frame->getPixels().pixels());
    EXPECT_EQ(shown().at(30, 30), backgroundColour);
    EXPECT_EQ(shown().at(0, 0), 0xFFFFFFu) << "the background is drawn opaque";
    // Nothing is dirty now, so no view may draw again.
    frame->idle();
    EXPECT_EQ(a->draws, 1);
    b->setDirty();
    frame->idle();
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(b->draws, 2);
    a->redraw();
    EXPECT_EQ(a->draws, 2) << "redraw draws at once";
}

TEST_F(FrameTest, ControlsAreRedrawnWhenTheirValueChanged)
{
    CBitmap* strip = test::numberedStrip(101, 32);
    auto* knob = new CAnimKnob(CRect(10, 10, 42, 42), nullptr, 0, 101, 32, strip);
    // The knob holds a reference of its own, so the test can drop its one at once.
    strip->forget();
    knob->setTransparency(true);
    frame->addView(knob);
    frame->idle();
    EXPECT_EQ(shown().at(20, 20), 1u);
    EXPECT_EQ(shown().at(10, 10), backgroundColour) << "white is transparent";
    knob->setValue(1.0f);
    EXPECT_TRUE(knob->isDirty());
    frame->idle();
    EXPECT_EQ(shown().at(20, 20), 101u);
    EXPECT_FALSE(knob->isDirty());
}

TEST_F(FrameTest, PressDragReleaseReachesTheViewUnderThePointerOnly)
{
    test::RecordingListener listener;
    CBitmap* strip = test::numberedStrip(101, 32);
    auto* left = new CAnimKnob(CRect(0, 0, 32, 32), &listener, 1, 101, 32, strip);
    auto* right = new CAnimKnob(CRect(40, 0, 72, 32), &listener, 2, 101, 32, strip);
    strip->forget();
    frame->addView(left);
    frame->addView(right);
    frame->handleEvent({gui::EventType::buttonPress, {10, 10}, kLButton, {}});
    // The pointer is now over the right knob. At 200 pixels for the whole range, these 50 to the
    // right take the left knob from 0 to 0.25.
    frame->handleEvent({gui::EventType::motion, {60, 10}, kLButton, {}});  // leaves the knob: still dragged
    frame->handleEvent({gui::EventType::buttonRelease, {60, 10}, kLButton, {}});
    frame->handleEvent({gui::EventType::motion, {90, 10}, 0, {}});
    EXPECT_FLOAT_EQ(left->getValue(), 0.25f);
    EXPECT_FLOAT_EQ(right->getValue(), 0.0f);
    ASSERT_FALSE(listener.changes.empty());
    EXPECT_EQ(listener.changes.back(), (test::Change{1, 0.25f}));
    // 0.25 picks image 25, filled with colour 26.
    EXPECT_EQ(shown().at(20, 20), 26u) << "drawn during the drag, before any idle";
}

TEST_F(FrameTest, ExposeShowsTheBufferAgain)
{
    frame->idle();
    auto* window = dynamic_cast<gui::OffscreenWindow*>(frame->getPlatformWindow());
    gui::PixelBuffer blank(120, 80, 0);
    // Wipes the window behind the frame's back, so the colour can only return from the frame's
    // buffer.
    window->present(blank, CRect(0, 0, 120, 80));
    frame->handleEvent({gui::EventType::expose, {}, 0, CRect(0, 0, 60, 80)});
    EXPECT_EQ(shown().at(30, 30), backgroundColour);
    // The exposed area ends at x = 60, so this side keeps the blank.
    EXPECT_EQ(shown().at(90, 30), 0u);
}

TEST(ParamDisplay, BoxOutlineAndConvertedTextCentred)
{
    gui::PixelBuffer target(80, 40, 0xC8C8C8);
    CDrawContext context(target);
    auto* display = new CParamDisplay(CRect(10, 10, 58, 26));
    // The letter depends on the value, so an X proves that 0.9 reached the converter.
    display->setStringConvert([](float v, char* text) { text[0] = v > 0.5f ? 'X' : 'I'; text[1] = 0; });
    display->setValue(0.9f);
    display->setBackColor(CColor{0, 0, 128, 255});
    display->setFrameColor(CColor{255, 0, 0, 255});
    display->setFontColor(kWhiteCColor);
    display->draw(&context);
    EXPECT_EQ(target.at(10, 10), 0xFF0000u);
    EXPECT_EQ(target.at(58, 26), 0xFF0000u) << "outline walks right and bottom too";
    EXPECT_EQ(target.at(11, 11), 0x000080u);
    EXPECT_EQ(target.at(9, 9), 0xC8C8C8u);
    int ink = 0, left = 80, right = 0;
    // Scans inside the outline only, so whatever differs from the back colour is text.
    for (int y = 11; y < 26; ++y)
        for (int x = 11; x < 58; ++x)
            if (target.at(x, y) != 0x000080) {
                ++ink;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GT(ink, 15) << "the converter's X is drawn";
    // The box's sides add up to 10 + 58 = 68; the sum doubles an offset, so 2 allows about 1
    // pixel.
    EXPECT_LE(std::abs(left + right - 68), 2) << "centred";
    char text[CParamDisplay::textCapacity];
    display->getDisplayText(text);
    EXPECT_STREQ(text, "X");
    display->forget();
}

}  // namespace
