// User gestures in the offscreen editor reach the host as automation, and changes from
// other threads reach the controls only through idle.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <thread>

#include "editor_fixture.h"
#include "gui/cpopuplist.h"
#include "gui/platform/offscreen_window.h"

namespace {

using test::Automation;

// Opens the real effect's editor offscreen for each test. Events go straight into the frame and
// are handled before the call returns, so the host's log can be read on the next line.
struct Gestures : ::testing::Test {
    void SetUp() override
    {
        // In SetUp because a failed ASSERT here makes the test body be skipped, and the body would
        // otherwise use a frame that does not exist.
        ASSERT_TRUE(host.open());
        host.idle();
    }
    void event(gui::EventType type, CPoint where, CButtonState buttons)
    {
        host.frame()->handleEvent({type, where, buttons, {}});
    }

    // The automation log is shared by the whole process. Constructing the host empties it, so a
    // test does not inherit what an earlier one left behind.
    test::EditorHost host;
};

TEST_F(Gestures, DraggingCoarseAutomatesParameter3AndTheDisplayFollowsBeforeTheRelease)
{
    CPoint start = test::centre(test::placeOf(kCoarse).knob);
    event(gui::EventType::buttonPress, start, kLButton);
    event(gui::EventType::motion, start.offset(30, 0), kLButton);
    // Taken while the button is still down, which shows that the motion itself sends the value:
    // 0.5 + 30 / 200 = 0.65.
    std::vector<Automation> sent = test::automationLog().take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].index, kCoarse);
    EXPECT_FLOAT_EQ(sent[0].value, 0.65f);
    EXPECT_FLOAT_EQ(host.getParameter(kCoarse), 0.65f);
    EXPECT_EQ(host.displayText(kCoarse), "7 st");
    EXPECT_FALSE(host.editor()->getDisplay(kCoarse)->isDirty()) << "already drawn, button still held";
    event(gui::EventType::buttonRelease, start.offset(30, 0), kLButton);
    // take returns automated values only. The end edit that the release brings is kept in the
    // separate list that takeEvents reads.
    EXPECT_TRUE(test::automationLog().take().empty());
}

TEST_F(Gestures, ShiftDragIsAHundredTimesFiner)
{
    CPoint start = test::centre(test::placeOf(kFine).knob);
    event(gui::EventType::buttonPress, start, kLButton | kShift);
    // Up is negative y and raises the value. Without Shift, 100 pixels would be 100 / 200 = 0.5; a
    // hundredth of that is 0.005, so 0.5 becomes 0.505.
    event(gui::EventType::motion, start.offset(0, -100), kLButton | kShift);
    EXPECT_NEAR(host.getParameter(kFine), 0.505f, 1e-6f);
    EXPECT_EQ(host.displayText(kFine), "1 ct");
}

TEST_F(Gestures, ControlClickOnDryWetSendsTheDefaultOnce)
{
    CPoint knob = test::centre(test::placeOf(kDryWet).knob);
    event(gui::EventType::buttonPress, knob, kLButton | kControl);
    event(gui::EventType::buttonRelease, knob, kLButton | kControl);
    std::vector<Automation> sent = test::automationLog().take();
    // Counted after both press and release, so the release must not send the value a second time.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Automation{kDryWet, 0.5f}));
    EXPECT_EQ(host.displayText(kDryWet), "50 / 50");
    event(gui::EventType::buttonPress, knob, kLButton | kControl);
    EXPECT_TRUE(test::automationLog().take().empty()) << "a knob already at 0.5 sends nothing";
}

TEST_F(Gestures, ChoosingCos2SendsTheFloatNearestAnNinth)
{
    CPoint menu = test::centre(test::kMenuPlace);
    event(gui::EventType::buttonPress, menu, kLButton);
    event(gui::EventType::buttonRelease, menu, kLButton);
    ASSERT_TRUE(host.frame()->isPopupOpen());
    auto* popup = dynamic_cast<gui::OffscreenWindow*>(host.frame()->getPopupWindow());
    EXPECT_EQ(popup->origin(), CPoint(8, 64)) << "at the menu's lower-left corner";
    // entryRect is in the pop-up's own coordinates, so these events are delivered to the pop-up
    // window and not to the frame. Entry 1 is the second row.
    CPoint second = test::centre(host.frame()->getPopupList()->entryRect(1));
    popup->deliver({gui::EventType::motion, second, 0, {}});
    popup->deliver({gui::EventType::buttonRelease, second, kLButton, {}});
    std::vector<Automation> sent = test::automationLog().take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].index, kWindow);
    // These are the bits of the float nearest 1/9, about 0.1111. Comparing bits leaves no
    // tolerance, so a value one rounding step away fails.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(sent[0].value), 0x3DE38E39u);
    EXPECT_EQ(host.menuText(), "cos^2") << "still after the value came back";
    EXPECT_EQ(std::bit_cast<std::uint32_t>(host.getParameter(kWindow)), 0x3DE38E39u);

    event(gui::EventType::buttonPress, menu, kLButton);
    // Fetched again because the first choice closed its pop-up; the old pointer must not be used
    // for the new list.
    popup = dynamic_cast<gui::OffscreenWindow*>(host.frame()->getPopupWindow());
    CPoint first = test::centre(host.frame()->getPopupList()->entryRect(0));
    popup->deliver({gui::EventType::buttonRelease, first, kLButton, {}});
    sent = test::automationLog().take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Automation{kWindow, 0.0f}));
    EXPECT_EQ(host.menuText(), "triang");
}

// Each gesture reaches the host as one begin edit, its automation and one end edit, so
// that a host records it as one touch and one undo step.
TEST_F(Gestures, EveryGestureIsOneBeginEditItsAutomationAndOneEndEdit)
{
    using test::automated;
    using test::began;
    using test::ended;
    const CPoint coarse = test::centre(test::placeOf(kCoarse).knob);
    const CPoint dryWet = test::centre(test::placeOf(kDryWet).knob);
    const CPoint menu = test::centre(test::kMenuPlace);
    // Opens the menu's list with a press and picks the given entry, or dismisses the list when
    // entry is negative. The ASSERT leaves only this lambda, not the test, so the calling case
    // goes on to compare its events.
    auto chooseEntry = [&](int entry) {
        event(gui::EventType::buttonPress, menu, kLButton);
        auto* popup = dynamic_cast<gui::OffscreenWindow*>(host.frame()->getPopupWindow());
        ASSERT_NE(popup, nullptr);
        if (entry < 0) {  // a press outside the list closes it, and the pop-up window with it
            popup->deliver({gui::EventType::buttonPress, CPoint(-50, -50), kLButton, {}});
            return;
        }
        CPoint where = test::centre(host.frame()->getPopupList()->entryRect(entry));
        popup->deliver({gui::EventType::motion, where, 0, {}});
        popup->deliver({gui::EventType::buttonRelease, where, kLButton, {}});
    };
    struct Case {
        const char* what;
        std::function<void()> gesture;
        std::vector<test::HostEvent> heard;
    };
    // The cases share one editor and run in order, so each starts from what the earlier ones left.
    // The first drag leaves Coarse at 0.7, and the first Control-click puts Dry/Wet at the default
    // that the next case needs. Reordering them changes the expected values.
    const Case cases[] = {
        {"a drag",
         [&] {
             event(gui::EventType::buttonPress, coarse, kLButton);
             event(gui::EventType::motion, coarse.offset(30, 0), kLButton);
             // Offsets count from the press, not from the previous motion: 40 / 200 above 0.5 is
             // 0.7, where adding to the previous 0.65 would give 0.85.
             event(gui::EventType::motion, coarse.offset(40, 0), kLButton);
             event(gui::EventType::buttonRelease, coarse.offset(40, 0), kLButton);
         },
         {began(kCoarse), automated(kCoarse, 0.65f), automated(kCoarse, 0.7f), ended(kCoarse)}},
        {"a click that does not move the knob",
         [&] {
             // A press opens the edit before it is known whether the knob will move, so the host
             // hears begin and end with no value between them.
             event(gui::EventType::buttonPress, coarse, kLButton);
             event(gui::EventType::buttonRelease, coarse, kLButton);
         },
         {began(kCoarse), ended(kCoarse)}},
        {"a Control-click to the default",
         [&] {
             event(gui::EventType::buttonPress, dryWet, kLButton | kControl);
             event(gui::EventType::buttonRelease, dryWet, kLButton | kControl);
         },
         {began(kDryWet), automated(kDryWet, 0.5f), ended(kDryWet)}},
        {"a Control-click on a knob at its default", [&] { event(gui::EventType::buttonPress, dryWet, kLButton | kControl); },
         {}},
        {"a menu choice", [&] { chooseEntry(1); },
         {began(kWindow), automated(kWindow, std::bit_cast<float>(0x3DE38E39u)), ended(kWindow)}},
        {"a click outside the menu's list", [&] { chooseEntry(-1); }, {}},
        {"the list's closing left no pop-up", [&] { EXPECT_FALSE(host.frame()->isPopupOpen()); }, {}},
        {"a drag the window system cancels",
         [&] {
             event(gui::EventType::buttonPress, coarse, kLButton);
             event(gui::EventType::motion, coarse.offset(-10, 0), kLButton);
             // A cancel carries no position or buttons. It ends the edit but sends no value to
             // undo the drag: Coarse started this case at 0.7, and 10 pixels to the left leave it
             // at 0.7 - 10 / 200 = 0.65.
             event(gui::EventType::cancel, {}, 0);
         },
         {began(kCoarse), automated(kCoarse, 0.65f), ended(kCoarse)}},
        {"host automation", [&] { host.setParameter(kFine, 0.25f); }, {}},
    };
    for (const Case& c : cases) {
        // Emptied before each gesture, so events left by one case are not counted against the
        // next.
        test::automationLog().takeEvents();
        c.gesture();
        EXPECT_EQ(test::automationLog().takeEvents(), c.heard) << c.what;
    }
}

TEST_F(Gestures, ClosingTheEditorDuringADragEndsTheGesture)
{
    const CPoint fine = test::centre(test::placeOf(kFine).knob);
    event(gui::EventType::buttonPress, fine, kLButton);
    // 20 pixels up from 0.5 is 0.5 + 20 / 200 = 0.6.
    event(gui::EventType::motion, fine.offset(0, -20), kLButton);
    host.close();
    EXPECT_EQ(test::automationLog().takeEvents(),
              (std::vector<test::HostEvent>{test::began(kFine), test::automated(kFine, 0.6f), test::ended(kFine)}));
    ASSERT_TRUE(host.open());
    // The release of the old drag arrives at the new frame, which saw no press, so it must not
    // send a second end edit.
    event(gui::EventType::buttonRelease, fine, kLButton);
    EXPECT_TRUE(test::automationLog().takeEvents().empty()) << "nothing left over for the new window";
}

TEST_F(Gestures, DeletingTheEffectDuringADragEndsTheGestureFirst)
{
    const CPoint feedback = test::centre(test::placeOf(kFeedback).knob);
    event(gui::EventType::buttonPress, feedback, kLButton);
    // Destroys the effect while its editor is open and the knob is held. The log lives outside the
    // host object, so it can still be read, but host.effect is null from here on and the host's
    // other calls must not be used.
    host.effect.reset();
    EXPECT_EQ(test::automationLog().takeEvents(),
              (std::vector<test::HostEvent>{test::began(kFeedback), test::ended(kFeedback)}));
}

TEST_F(Gestures, ChangesFromAnotherThreadWaitForTheNextIdle)
{
    // The join puts both changes before the checks below. The effect's own value changes at once,
    // while the knob stays at 1.0 and the menu at its first entry until idle carries the changes
    // over.
    std::thread([&] {
        host.setParameter(kSpread, 0.75f);
        host.setParameter(kWindow, 0.2f);
    }).join();
    EXPECT_FLOAT_EQ(host.getParameter(kSpread), 0.75f);
    EXPECT_FLOAT_EQ(host.editor()->getKnob(kSpread)->getValue(), 1.0f) << "no control touched off the UI thread";
    EXPECT_EQ(host.menuText(), "triang");
    EXPECT_TRUE(host.vst2Editor()->isUpdatePending());
    host.idle();
    EXPECT_FLOAT_EQ(host.editor()->getKnob(kSpread)->getValue(), 0.75f);
    EXPECT_EQ(host.displayText(kSpread), "50.0 %");
    EXPECT_EQ(host.menuText(), "cos^2");
    EXPECT_FALSE(host.editor()->getKnob(kSpread)->isDirty()) << "and drawn in the same idle";
    EXPECT_FALSE(host.editor()->getWindowMenu()->isDirty());
}

TEST_F(Gestures, AChangeRacingWithOpenIsNotLost)
{
    host.close();
    // The thread is joined before open, so the change falls wholly between close and open, when
    // there is no control to receive it. The text must then come from the effect's current value.
    std::thread([&] { host.setParameter(kFeedback, 1.0f); }).join();
    ASSERT_TRUE(host.open());
    host.idle();
    EXPECT_EQ(host.displayText(kFeedback), "100.0 %");
}

// Opening and closing while another thread automates every parameter: no control of a
// closed editor is touched, and no bitmap is left behind.
TEST(EditorLifecycle, TwoHundredOpenCloseCyclesWithAParameterThread)
{
    test::EditorHost host;
    // Counted once the effect exists and before the first open, so bitmaps it already holds belong
    // to the baseline and only those left by the cycles would show.
    int bitmaps = CBitmap::liveCount();
    ASSERT_TRUE(test::openAndCloseWhileAutomating(host, nullptr, 200));
    EXPECT_EQ(CBitmap::liveCount(), bitmaps);
    // One reference means that a single holder is left and that the closed frames gave theirs
    // back. An extra one would keep the bitmap alive without changing the live count.
    EXPECT_EQ(host.editor()->getBackgroundBitmap()->getNbReference(), 1);
}

}  // namespace
