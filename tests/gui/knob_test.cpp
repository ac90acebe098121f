/*
 * Drives a CAnimKnob with values and mouse calls and checks the strip image it picks, the value it
 * reaches and what its listener hears. A press starts a drag, moves change the value from where it
 * stood, and a release or cancel ends it; a Control-click is a complete gesture by itself.
 * KnobTest calls the knob directly, with a fresh knob, strip and listener for each test, while
 * KnobInFrame sends events through a CFrame to check that removal and cancel reach the knob.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "gui/canimknob.h"
#include "gui/cdrawcontext.h"
#include "gui/cframe.h"
#include "kit_fixture.h"

namespace {

struct KnobTest : ::testing::Test {
    void SetUp() override
    {
        strip = test::numberedStrip(101, 32);
        knob = new CAnimKnob(CRect(10, 10, 42, 42), &listener, 3, 101, 32, strip);
        knob->setZoomFactor(100.0f);
        knob->setValue(0.5f);
    }
    void TearDown() override
    {
        // The listener is a member of the fixture, so it outlives the knob that reports to it.
        knob->forget();
        strip->forget();
    }
    // Adds the left button to b, so tests pass only what is held besides it; result keeps the
    // knob's answer for them to check.
    void press(CPoint p, CButtonState b) { result = knob->onMouseDown(p, b | kLButton); }
    void move(CPoint p, CButtonState b = kLButton) { knob->onMouseMoved(p, b); }

    test::RecordingListener listener;
    CBitmap* strip = nullptr;
    CAnimKnob* knob = nullptr;
    CMouseEventResult result = kMouseEventNotHandled;
};

TEST_F(KnobTest, ValuePicksTheStripImageRoundedDown)
{
    struct Case {
        float value;
        int image;
    } cases[] = {
        {0.0f, 0},   {0.5f, 50},    {1.0f, 100},  {0.009f, 0},   {0.0101f, 1},
        {0.999f, 99}, {0.2f, 20},   {0.75f, 75},  {-0.5f, 0},    {1.5f, 100},
        // Host automation is not clamped: values no int can hold after scaling still show
        // an end image.
        {1e10f, 100}, {-1e10f, 0},  {std::numeric_limits<float>::infinity(), 100},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    // The image is the value times 100, rounded down: 0.999 gives 99.9 and so 99. Values below 0
    // and NaN show image 0, values above 1 image 100.
    for (const Case& c : cases) {
        knob->setValue(c.value);
        EXPECT_EQ(knob->currentSubPixmap(), c.image) << c.value;
    }
}

TEST_F(KnobTest, DrawsItsImageWithWhiteTransparent)
{
    gui::PixelBuffer target(64, 64, 0x777777);
    CDrawContext context(target);
    knob->setValue(0.25f);
    for (bool transparent : {false, true}) {
        knob->setTransparency(transparent);
        knob->draw(&context);
        EXPECT_EQ(target.at(11, 11), 26u);
        EXPECT_EQ(target.at(41, 41), 26u);
        EXPECT_EQ(target.at(10, 10), transparent ? 0x777777u : 0xFFFFFFu);
        EXPECT_EQ(target.at(42, 42), 0x777777u);
        // Without a fresh background, the white corner from the opaque pass would still be at (10,
        // 10) in the transparent one.
        target = gui::PixelBuffer(64, 64, 0x777777);
    }
}

TEST_F(KnobTest, LinearDragCoversTheRangeIn200PixelsRightOrUp)
{
    // expected is 0.5 + (pixels right - pixels down) / 200, held to 0..1. From (20, 20) to (20,
    // -30) is 50 up, so 0.5 + 50 / 200 = 0.75.
    struct Case {
        const char* what;
        CPoint to;
        float expected;
    } cases[] = {
        {"100 right", {120, 20}, 1.0f},  {"50 right", {70, 20}, 0.75f}, {"50 up", {20, -30}, 0.75f},
        {"50 left", {-30, 20}, 0.25f},   {"50 down", {20, 70}, 0.25f},  {"right and down cancel", {70, 70}, 0.5f},
        {"past the end", {500, 20}, 1.0f}, {"past the start", {20, 500}, 0.0f},
    };
    for (const Case& c : cases) {
        knob->setValue(0.5f);
        press(CPoint(20, 20), 0);
        EXPECT_EQ(result, kMouseEventHandled);
        move(c.to);
        EXPECT_FLOAT_EQ(knob->getValue(), c.expected) << c.what;
        // Ends the drag, so the next case starts from its own press and value.
        knob->onMouseUp(c.to, kLButton);
    }
}

TEST_F(KnobTest, ShiftMakesTheDragZoomFactorTimesFiner)
{
    press(CPoint(20, 20), kShift);
    move(CPoint(120, 20), kLButton | kShift);
    // The range now takes 200 * 100 = 20000 pixels, so 100 of them add 0.005.
    EXPECT_NEAR(knob->getValue(), 0.5f + 100.0f / 20000.0f, 1e-6f);
    // Releasing Shift mid-drag continues from the value reached, at normal speed.
    move(CPoint(120, 20), kLButton);
    // The unmoved event just before lets the knob see Shift go while the pointer stands still, so
    // these 20 pixels count at full speed: 20 / 200 = 0.1 on top of 0.505.
    move(CPoint(140, 20), kLButton);
    EXPECT_NEAR(knob->getValue(), 0.505f + 0.1f, 1e-6f);
}

TEST_F(KnobTest, EveryChangeDuringADragIsReportedAndNoneWithoutOne)
{
    press(CPoint(20, 20), 0);
    move(CPoint(22, 20));
    move(CPoint(22, 20));  // no change, no report
    move(CPoint(24, 20));
    knob->onMouseUp(CPoint(24, 20), kLButton);
    ASSERT_EQ(listener.changes.size(), 2u);
    EXPECT_EQ(listener.changes[0].tag, 3);
    EXPECT_FLOAT_EQ(listener.changes[0].value, 0.51f);
    EXPECT_FLOAT_EQ(listener.changes[1].value, 0.52f);
    move(CPoint(80, 20));  // after the release the knob no longer follows
    EXPECT_EQ(listener.changes.size(), 2u);
}

TEST_F(KnobTest, ControlClickReturnsToTheDefaultOnlyWhenItChangesSomething)
{
    knob->setDefaultValue(0.5f);
    knob->setValue(0.8f);
    press(CPoint(20, 20), kControl);
    // The gesture is over with the press itself, so this test sends no release.
    EXPECT_EQ(result, kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
    ASSERT_EQ(listener.changes.size(), 1u);
    EXPECT_FLOAT_EQ(listener.changes[0].value, 0.5f);

    press(CPoint(20, 20), kControl);  // already there: nothing to report
    EXPECT_EQ(listener.changes.size(), 1u);
}

// A host records a gesture as one touch: it begins with the button going down, ends with it
// going up (or the drag being cancelled), and every change lies between.
TEST_F(KnobTest, EachGestureBeginsAndEndsOnceAroundItsChanges)
{
    using Gestures = std::vector<std::string>;
    struct Case {
        const char* what;
        std::function<void()> gesture;
        Gestures heard;
    };
    // The cases share one knob and run in this order: the Control-click at the default relies on
    // the case before it having left the knob there.
    const Case cases[] = {
        {"a drag",
         [&] {
             press(CPoint(20, 20), 0);
             move(CPoint(22, 20));
             // The release lies 2 pixels past the last move and counts as a move too, hence two
             // changes in the list.
             knob->onMouseUp(CPoint(24, 20), kLButton);
         },
         {"begin 3", "change 3", "change 3", "end 3"}},
        {"a click without a move",
         [&] {
             press(CPoint(20, 20), 0);
             knob->onMouseUp(CPoint(20, 20), kLButton);
         },
         {"begin 3", "end 3"}},
        {"a Control-click to the default",
         [&] {
             // Setting the value from code is not reported, so only the click's own change is
             // heard.
             knob->setValue(0.8f);
             press(CPoint(20, 20), kControl);
         },
         {"begin 3", "change 3", "end 3"}},
        {"a Control-click at the default", [&] { press(CPoint(20, 20), kControl); }, {}},
        {"a cancelled drag",
         [&] {
             press(CPoint(20, 20), 0);
             move(CPoint(30, 20));
             knob->onMouseCancelled();
             knob->onMouseCancelled();  // a second cancel has no gesture to end
             knob->onMouseUp(CPoint(40, 20), kLButton);
         },
         {"begin 3", "change 3", "end 3"}},
        {"a right-button press", [&] { knob->onMouseDown(CPoint(20, 20), kRButton); }, {}},
    };
    for (const Case& c : cases) {
        listener.gestures.clear();
        c.gesture();
        EXPECT_EQ(listener.gestures, c.heard) << c.what;
    }
}

TEST(KnobInFrame, AKnobRemovedOrCancelledMidDragEndsItsGesture)
{
    for (bool remove : {false, true}) {
        test::RecordingListener listener;
        CBitmap* strip = test::numberedStrip(101, 32);
        // Declared after the listener, so the frame and the knob it owns are destroyed first.
        CFrame frame(CRect(0, 0, 100, 100), nullptr, nullptr);
        auto* knob = new CAnimKnob(CRect(10, 10, 42, 42), &listener, 5, 101, 32, strip);
        frame.addView(knob);
        frame.handleEvent({gui::EventType::buttonPress, CPoint(20, 20), kLButton, {}});
        frame.handleEvent({gui::EventType::motion, CPoint(30, 20), kLButton, {}});
        if (remove)
            frame.removeView(knob);
        else
            frame.handleEvent({gui::EventType::cancel, CPoint(), 0, {}});
        // A removed knob is already deleted here, so only the listener's record is read.
        EXPECT_EQ(listener.gestures, (std::vector<std::string>{"begin 5", "change 5", "end 5"})) << remove;
        strip->forget();
    }
}

TEST_F(KnobTest, ControlWithAnotherModifierOrButtonStartsADragInstead)
{
    for (CButtonState extra : {kControl | kShift, kControl | kAlt, kControl | kRButton}) {
        knob->setValue(0.8f);
        press(CPoint(20, 20), extra);
        EXPECT_EQ(result, kMouseEventHandled);
        EXPECT_FLOAT_EQ(knob->getValue(), 0.8f);
        knob->onMouseUp(CPoint(20, 20), kLButton);
    }
    // Neither setValue nor a press and release on one spot reports a change.
    EXPECT_TRUE(listener.changes.empty());
}

TEST_F(KnobTest, OnlyTheLeftButtonTakesTheKnob)
{
    // Called directly, since press() would add the left button.
    EXPECT_EQ(knob->onMouseDown(CPoint(20, 20), kRButton), kMouseEventNotHandled);
    EXPECT_EQ(knob->onMouseDown(CPoint(20, 20), kMButton | kControl), kMouseEventNotHandled);
}

TEST_F(KnobTest, TheKnobHoldsAReferenceToItsStrip)
{
    // One reference is the fixture's, the other the knob's.
    EXPECT_EQ(strip->getNbReference(), 2);
}

}  // namespace
