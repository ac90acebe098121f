/*
 * Checks COptionMenu first on its own, then inside a CFrame shown in an offscreen window. The
 * plain tests build a two-entry menu, move its selection with setValue and setCurrent, and release
 * it with forget. The MenuInFrame tests send a click to the frame, which opens a popup window for
 * the list; later events go straight to that popup, in its own coordinates. Outcomes are read back
 * from the menu, the frame, the popup's image and the recording listener.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "gui/cframe.h"
#include "gui/coptionmenu.h"
#include "gui/cpopuplist.h"
#include "gui/platform/offscreen_window.h"
#include "kit_fixture.h"

namespace {

// Returns a menu the caller must release with forget or hand to a frame. The rectangle and the 2
// are relied on below: clicks at (50, 55) land inside it, and the listener reports tag 2.
COptionMenu* twoEntryMenu(CControlListener* listener, int style = kCheckStyle)
{
    auto* menu = new COptionMenu(CRect(8, 48, 108, 64), listener, 2, nullptr, nullptr, style);
    menu->addEntry("triang");
    menu->addEntry("cos^2");
    return menu;
}

TEST(OptionMenu, SetValueSelectsByTheIntegerPartAndSetCurrentOnlyValidEntries)
{
    // The editor's rule: setValue(v), then setCurrent(floor(v * 9)).
    struct Case {
        float value;
        // The entry left after both calls. For 0.25, setValue picks entry 0 and setCurrent(2) is
        // refused, so 0 stays; for 0.2, setCurrent(1) is valid and overrides it; for 1.0, setValue
        // picks 1 and setCurrent(9) is refused.
        int entry;
    } cases[] = {{0.0f, 0}, {0.05f, 0}, {0.111111112f, 1}, {0.2f, 1}, {0.25f, 0}, {0.5f, 0}, {0.999f, 0}, {1.0f, 1}};
    for (const Case& c : cases) {
        COptionMenu* menu = twoEntryMenu(nullptr);
        menu->setCurrent(c.entry == 0 ? 1 : 0);  // start from the other entry
        menu->setValue(c.value);
        menu->setCurrent(static_cast<int>(c.value * 9.0));
        EXPECT_EQ(menu->getCurrent(), c.entry) << c.value;
        menu->forget();
    }
}

TEST(OptionMenu, InvalidIndicesChangeNothing)
{
    COptionMenu* menu = twoEntryMenu(nullptr);
    // Starts from entry 1, so a bad value wrongly taken as 0 would show.
    ASSERT_TRUE(menu->setCurrent(1));
    for (int index : {-1, 2, 9}) {
        EXPECT_FALSE(menu->setCurrent(index));
        menu->setValue(float(index));
        EXPECT_EQ(menu->getCurrent(), 1) << index;
    }
    // 3e9 and NaN do not fit an int, and converting them would be undefined behaviour, so the
    // range has to be checked on the float.
    for (float value : {-1.0f, 3e9f, -3e9f, std::numeric_limits<float>::quiet_NaN()}) {
        menu->setValue(value);
        EXPECT_EQ(menu->getCurrent(), 1) << value;
    }
    menu->setValue(-0.5f);  // truncated toward zero
    EXPECT_EQ(menu->getCurrent(), 0);
    ASSERT_TRUE(menu->setCurrent(1));
    char text[256];
    EXPECT_EQ(menu->getCurrent(text), 1);
    EXPECT_STREQ(text, "cos^2");
    menu->forget();
}

TEST(OptionMenu, SeparatorsAreCountedOrSkippedAsAsked)
{
    COptionMenu* menu = twoEntryMenu(nullptr);
    menu->addEntry("-", 1);  // triang, -, cos^2
    EXPECT_EQ(menu->getNbEntries(), 3);
    EXPECT_FALSE(menu->setCurrent(1)) << "a separator cannot be selected";
    // With false, only selectable entries are counted: triang is 0 and cos^2 is 1, which is index
    // 2 when the separator counts too.
    EXPECT_TRUE(menu->setCurrent(1, false));
    EXPECT_EQ(menu->getCurrent(), 2);
    EXPECT_EQ(menu->getCurrent(nullptr, false), 1);
    EXPECT_STREQ(menu->getEntry(2), "cos^2");
    EXPECT_EQ(menu->getEntry(3), nullptr);
    menu->forget();
}

struct MenuInFrame : ::testing::Test {
    void SetUp() override
    {
        frame = new CFrame(CRect(0, 0, 200, 150), nullptr, nullptr);
        menu = twoEntryMenu(&listener);
        menu->setCurrent(0);
        // From here the tests leave the menu to the frame and never call forget on it; TearDown
        // deletes only the frame.
        frame->addView(menu);
        frame->idle();
    }
    void TearDown() override { delete frame; }
    void click(CPoint where)
    {
        frame->handleEvent({gui::EventType::buttonPress, where, kLButton, {}});
        frame->handleEvent({gui::EventType::buttonRelease, where, kLButton, {}});
    }
    gui::OffscreenWindow* popup() const { return dynamic_cast<gui::OffscreenWindow*>(frame->getPopupWindow()); }
    void inPopup(gui::EventType type, CPoint where)
    {
        // A failed ASSERT here returns from this helper only, and the calling test goes on.
        ASSERT_NE(popup(), nullptr);
        popup()->deliver({type, where, type == gui::EventType::motion ? 0 : kLButton, {}});
    }

    test::RecordingListener listener;
    CFrame* frame = nullptr;
    COptionMenu* menu = nullptr;
};

TEST_F(MenuInFrame, ClickOpensTheListAtTheLowerLeftCorner)
{
    click(CPoint(50, 55));
    ASSERT_TRUE(frame->isPopupOpen());
    EXPECT_EQ(popup()->origin(), CPoint(8, 64));
    EXPECT_GE(popup()->image().width(), menu->getViewSize().width());
    // Two rows plus one pixel above and one below them.
    EXPECT_EQ(popup()->image().height(), 2 * CPopupList::rowHeight + 2);
    EXPECT_EQ(popup()->image().pixels(), frame->getPopupList()->image().pixels()) << "the list is shown";
    EXPECT_TRUE(listener.changes.empty());
}

TEST_F(MenuInFrame, TheCheckMarkStandsBesideTheCurrentEntryOnly)
{
    // Counts the pure white pixels of one row to the left of the text, where the check mark is
    // drawn.
    auto markPixels = [&](int entry) {
        const CPopupList* list = frame->getPopupList();
        CRect row = list->entryRect(entry);
        int n = 0;
        for (int y = row.top; y < row.bottom; ++y)
            for (int x = row.left; x < CPopupList::checkColumn; ++x)
                n += list->image().at(x, y) == 0xFFFFFF;
        return n;
    };
    for (int current : {0, 1}) {
        menu->setCurrent(current);
        click(CPoint(50, 55));
        ASSERT_TRUE(frame->isPopupOpen());
        EXPECT_GT(markPixels(current), 5) << current;
        EXPECT_EQ(markPixels(1 - current), 0) << current;
        frame->closePopup();
    }
    COptionMenu* plain = twoEntryMenu(nullptr, 0);  // without kCheckStyle no mark at all
    // Moved below the first menu, which ends at y 64, so that the click at y 85 reaches this one
    // alone.
    plain->setViewSize(CRect(8, 80, 108, 96));
    plain->setCurrent(0);
    frame->addView(plain);
    click(CPoint(50, 85));
    EXPECT_EQ(markPixels(0), 0);
}

TEST_F(MenuInFrame, ReleaseOnAnEntryChoosesItAndTellsTheListener)
{
    click(CPoint(50, 55));
    // Copied while the list is open, because the release below closes it.
    const CRect second = frame->getPopupList()->entryRect(1);
    CPoint onSecond(second.left + 20, second.top + 5);
    inPopup(gui::EventType::motion, onSecond);
    inPopup(gui::EventType::buttonPress, onSecond);
    inPopup(gui::EventType::buttonRelease, onSecond);
    EXPECT_FALSE(frame->isPopupOpen());
    EXPECT_EQ(menu->getCurrent(), 1);
    ASSERT_EQ(listener.changes.size(), 1u);
    EXPECT_EQ(listener.changes[0].tag, 2);
    EXPECT_EQ(listener.gestures, (std::vector<std::string>{"begin 2", "change 2", "end 2"})) << "one gesture";
    EXPECT_FALSE(menu->isDirty()) << "drawn again right after the choice";
}

TEST_F(MenuInFrame, PressOutsideTheListOrEscapeCancels)
{
    for (gui::EventType how : {gui::EventType::buttonPress, gui::EventType::cancel}) {
        click(CPoint(50, 55));
        ASSERT_TRUE(frame->isPopupOpen());
        // Popup (50, -5) is frame (58, 59), still on the menu: a release outside the list is
        // ignored, while a press outside closes it.
        inPopup(gui::EventType::buttonRelease, CPoint(50, -5));  // the opening click's release
        EXPECT_TRUE(frame->isPopupOpen());
        inPopup(how, CPoint(-20, 200));
        EXPECT_FALSE(frame->isPopupOpen());
    }
    EXPECT_EQ(menu->getCurrent(), 0);
    EXPECT_TRUE(listener.changes.empty());
    EXPECT_TRUE(listener.gestures.empty()) << "no gesture without a choice";
}

TEST_F(MenuInFrame, ClosingTheFrameWithTheListOpenLeavesNoWindow)
{
    click(CPoint(50, 55));
    auto* main = dynamic_cast<gui::OffscreenWindow*>(frame->getPlatformWindow());
    // Asks the window itself, so a popup that the frame merely lost track of would still be
    // noticed.
    ASSERT_NE(main->openPopup(), nullptr);
    frame->removeView(menu);
    EXPECT_EQ(main->openPopup(), nullptr);
}

}  // namespace
