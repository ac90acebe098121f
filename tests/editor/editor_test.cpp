// The editor in an offscreen window: layout, lifetimes and both directions of
// synchronisation, driven through the host's editor requests.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <limits>
#include <thread>

#include "editor_fixture.h"
#include "gui/cpopuplist.h"
#include "gui/platform/offscreen_window.h"

namespace {

using test::Automation;

// GoogleTest builds this fixture anew for each test, so a test starts with its own host and a
// closed editor. Tests open it with host.open(), change values through the effect with
// host.setParameter(), and call host.idle() when pending drawing must be done. Some call
// host.vst2Editor() directly instead, to see what the editor does without the effect in between.
struct EditorTest : ::testing::Test {
    // Needs an open editor, because host.frame() is null while it is closed. The cast also relies
    // on the window being an offscreen one; for another kind it would give null.
    const gui::PixelBuffer& shown() const
    {
        return dynamic_cast<gui::OffscreenWindow*>(host.frame()->getPlatformWindow())->image();
    }
    void press(CPoint where, CButtonState buttons)
    {
        host.frame()->handleEvent({gui::EventType::buttonPress, where, buttons | kLButton, {}});
    }
    void move(CPoint where, CButtonState buttons = kLButton)
    {
        host.frame()->handleEvent({gui::EventType::motion, where, buttons, {}});
    }
    void release(CPoint where)
    {
        host.frame()->handleEvent({gui::EventType::buttonRelease, where, kLButton, {}});
    }

    test::EditorHost host;
};

TEST_F(EditorTest, RectangleIsTheBackgroundsSizeBeforeAnyOpen)
{
    // The editor answers by pointing this at a rectangle of its own, so the test reads it and
    // frees nothing.
    ERect* rect = nullptr;
    EXPECT_EQ(host.dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 192);
    EXPECT_EQ(rect->right, 312);
    EXPECT_EQ(host.effect->getAeffect()->flags, 25);
}

TEST_F(EditorTest, OpenBuildsEveryControlFromTheEffectsValuesAtThatMoment)
{
    host.setParameter(kCoarse, 0.75f);  // while closed
    host.setParameter(kWindow, 0.2f);
    ASSERT_TRUE(host.open());
    CFrame* frame = host.frame();
    ASSERT_NE(frame, nullptr);
    // Seven knobs, seven displays and the window menu.
    EXPECT_EQ(frame->getNbViews(), 15);
    EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 312, 192));
    for (const test::Place& p : test::kPlaces) {
        CAnimKnob* knob = host.editor()->getKnob(p.tag);
        CParamDisplay* display = host.editor()->getDisplay(p.tag);
        ASSERT_NE(knob, nullptr);
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(knob->getViewSize(), p.knob) << p.tag;
        EXPECT_EQ(display->getViewSize(), p.display) << p.tag;
        EXPECT_EQ(knob->getValue(), host.getParameter(p.tag)) << p.tag;
        EXPECT_EQ(display->getValue(), host.getParameter(p.tag)) << p.tag;
        EXPECT_EQ(knob->getTag(), p.tag);
        EXPECT_EQ(display->getTag(), 0) << "displays report nothing";
        EXPECT_FLOAT_EQ(knob->getDefaultValue(), 0.5f);
        EXPECT_FLOAT_EQ(knob->getZoomFactor(), 100.0f);
    }
    // The text counts 48 semitone steps up from -24: 0.75 × 48 = 36, and 36 - 24 = 12.
    EXPECT_EQ(host.displayText(kCoarse), "12 st");
    EXPECT_EQ(host.editor()->getWindowMenu()->getViewSize(), test::kMenuPlace);
    EXPECT_EQ(host.menuText(), "cos^2");
    EXPECT_EQ(CAnimKnob::getKnobMode(), kLinearMode);
    host.close();
    EXPECT_EQ(host.frame(), nullptr);

    // A value changed between close and open can reach the display only if open asks the effect
    // again: 0.25 × 48 - 24 = -12.
    host.setParameter(kCoarse, 0.25f);
    ASSERT_TRUE(host.open());
    EXPECT_EQ(host.displayText(kCoarse), "-12 st") << "a second open reads the values anew";
}

TEST_F(EditorTest, EveryControlHasItsSettings)
{
    ASSERT_TRUE(host.open());
    CControlListener* editor = host.editor();
    // Takes the base type so that the parameter displays and the menu pass through the same
    // checks. The style is an argument because it differs: 0 for the displays, kCheckStyle for the
    // menu.
    auto expectTextSettings = [](const CParamDisplay* d, int style) {
        EXPECT_EQ(d->getFont(), kNormalFont);
        EXPECT_EQ(d->getTxtFace(), kBoldFace);
        EXPECT_EQ(d->getFontColor(), kWhiteCColor);
        EXPECT_EQ(d->getBackColor(), kBlackCColor);
        EXPECT_EQ(d->getFrameColor(), kBlackCColor);
        EXPECT_FALSE(d->getTransparency());
        EXPECT_EQ(d->getStyle(), style);
    };
    for (const test::Place& p : test::kPlaces) {
        SCOPED_TRACE(p.tag);
        CAnimKnob* knob = host.editor()->getKnob(p.tag);
        EXPECT_EQ(knob->getListener(), editor);
        EXPECT_TRUE(knob->getTransparency());
        // The strip stacks 101 frames of 32 rows, one per hundredth from 0 to 1 with both ends
        // included.
        EXPECT_EQ(knob->getBackground()->getHeight(), 101 * 32);
        CParamDisplay* display = host.editor()->getDisplay(p.tag);
        EXPECT_EQ(display->getListener(), nullptr);
        EXPECT_EQ(display->getBackground(), nullptr);
        expectTextSettings(display, 0);
    }
    COptionMenu* menu = host.editor()->getWindowMenu();
    EXPECT_EQ(menu->getListener(), editor);
    EXPECT_EQ(menu->getTag(), kWindow);
    EXPECT_EQ(menu->getBackground(), nullptr);
    expectTextSettings(menu, kCheckStyle);
    ASSERT_EQ(menu->getNbEntries(), 2);
    EXPECT_STREQ(menu->getEntry(0), "triang");
    EXPECT_STREQ(menu->getEntry(1), "cos^2");
}

TEST_F(EditorTest, CloseWithoutOpenChangesNothing)
{
    // The open that follows shows that a stray close leaves the editor usable.
    host.close();
    EXPECT_EQ(host.frame(), nullptr);
    ASSERT_TRUE(host.open());
    EXPECT_NE(host.frame(), nullptr);
}

TEST_F(EditorTest, KnobsShowTheStripFrameOfTheirValueOverTheBackground)
{
    CBitmap strip(GrainShiftEditor::kKnobStripBitmap);
    ASSERT_EQ(strip.getHeight(), 3232);
    const gui::PixelBuffer& background = host.editor()->getBackgroundBitmap()->getPixels();
    struct Case {
        float value;
        int frame;
    } cases[] = {{0.0f, 0}, {0.5f, 50}, {1.0f, 100}};
    for (const Case& c : cases) {
        // Set while the editor is closed, so the knobs are built with the value and the idle after
        // the open draws them.
        host.setParameter(kDryWet, c.value);
        host.setParameter(kFine, c.value);
        ASSERT_TRUE(host.open());
        host.idle();
        for (VstInt32 tag : {kDryWet, kFine}) {
            const CRect& r = test::placeOf(tag).knob;
            int mismatches = 0, seeThrough = 0;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    // Frame n starts at strip row n × 32. For 0.5 that is frame 50, rows 1600 to
                    // 1631.
                    gui::Pixel s = strip.getPixels().at(x, c.frame * 32 + y);
                    bool white = s == gui::kTransparentPixel;
                    seeThrough += white;
                    // The background bitmap lies at the frame's origin, so the pixel behind a
                    // transparent one has the same coordinates in the bitmap and in the window.
                    gui::Pixel expected = white ? background.at(r.left + x, r.top + y) : s;
                    mismatches += shown().at(r.left + x, r.top + y) != expected;
                }
            EXPECT_EQ(mismatches, 0) << "tag " << tag << " value " << c.value;
            // Without a transparent pixel in the frame the background comparison above would never
            // run, and the test would pass without having checked it.
            EXPECT_GT(seeThrough, 0) << "the corners let the background through";
        }
        host.close();
    }
}

TEST_F(EditorTest, DisplaysAndMenuAreBlackBoxesWithWhiteCentredText)
{
    ASSERT_TRUE(host.open());
    host.idle();
    std::vector<CRect> boxes{test::kMenuPlace};
    for (const test::Place& p : test::kPlaces)
        boxes.push_back(p.display);
    for (const CRect& box : boxes) {
        // The ink bounds start crossed over, left at the right edge and right at the left edge, so
        // that the first non-black pixel sets both.
        int white = 0, other = 0, left = box.right, right = box.left;
        // Both loops include box.bottom and box.right, since the outline is drawn on those
        // coordinates.
        for (int y = box.top; y <= box.bottom; ++y)
            for (int x = box.left; x <= box.right; ++x) {
                gui::Pixel p = shown().at(x, y);
                bool edge = x == box.left || x == box.right || y == box.top || y == box.bottom;
                // The outline is as black as the fill, so another colour here would mean that text
                // has run into the edge.
                if (edge) {
                    EXPECT_EQ(p, 0u) << "outline at " << x << "," << y;
                    continue;
                }
                CColor c = gui::toColor(p);
                other += !(c.red == c.green && c.green == c.blue);
                white += p == 0xFFFFFF;
                if (p != 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        EXPECT_EQ(other, 0) << "only black, white and the grey of smoothed edges";
        // Also covers the empty box: with no ink the crossed bounds still add up to the box's own
        // sum, and the centring check below would pass. That check compares sums, which are twice
        // the centres, so its limit of 5 allows 2.5 pixels.
        EXPECT_GT(white, 8) << box.left << "," << box.top;
        // Whole strings are centred, so the voices text's trailing space moves its ink left.
        EXPECT_LE(std::abs((left + right) - (box.left + box.right)), 5) << box.left << "," << box.top;
    }
}

TEST_F(EditorTest, StartValuesShowTheirTexts)
{
    ASSERT_TRUE(host.open());
    // The comparison includes the spacing, such as the space after the voices count and the two
    // before "ms".
    EXPECT_EQ(host.displayText(kNumVoices), "2 ");
    EXPECT_EQ(host.displayText(kGrainSize), "31  ms");
    EXPECT_EQ(host.displayText(kCoarse), "0 st");
    EXPECT_EQ(host.displayText(kFine), "0 ct");
    EXPECT_EQ(host.displayText(kFeedback), "0.0 %");
    EXPECT_EQ(host.displayText(kDryWet), "0 / 100");
    EXPECT_EQ(host.displayText(kSpread), "100.0 %");
    EXPECT_EQ(host.menuText(), "triang");
}

TEST_F(EditorTest, BitmapLifetimes)
{
    CBitmap* background = host.editor()->getBackgroundBitmap();
    // Taken when the background is already loaded, so the knob strip is the one bitmap that open
    // may add.
    int alive = CBitmap::liveCount();
    EXPECT_EQ(background->getNbReference(), 1) << "the editor's own, from construction";
    ASSERT_TRUE(host.open());
    EXPECT_EQ(background->getNbReference(), 2) << "and the frame's";
    CBitmap* strip = host.editor()->getKnob(kCoarse)->getBackground();
    // Seven references for seven knobs: whoever loaded the strip has let go of its own, and the
    // last knob to go frees it.
    EXPECT_EQ(strip->getNbReference(), 7) << "one per knob, none for the editor";
    EXPECT_EQ(CBitmap::liveCount(), alive + 1);
    host.close();
    EXPECT_EQ(background->getNbReference(), 1);
    EXPECT_EQ(CBitmap::liveCount(), alive) << "the strip went with the knobs";
}

TEST_F(EditorTest, OpenWithoutACloseBetweenReplacesTheFrame)
{
    CBitmap* background = host.editor()->getBackgroundBitmap();
    int alive = CBitmap::liveCount();
    ASSERT_TRUE(host.open());
    host.setParameter(kCoarse, 0.25f);
    ASSERT_TRUE(host.open());
    EXPECT_EQ(host.displayText(kCoarse), "-12 st");
    // A first frame left behind would still hold its reference, making this 3, and its knobs would
    // keep a second strip alive below.
    EXPECT_EQ(background->getNbReference(), 2) << "the editor's and the new frame's only";
    EXPECT_EQ(CBitmap::liveCount(), alive + 1) << "one knob strip";
    host.close();
    EXPECT_EQ(background->getNbReference(), 1);
    EXPECT_EQ(CBitmap::liveCount(), alive);
}

TEST_F(EditorTest, ClosedEditorIgnoresParameterChanges)
{
    Vst2Editor* editor = host.vst2Editor();
    // Clears an update that may already be pending, so that the flag read below can come from the
    // setParameter call alone.
    host.idle();
    editor->setParameter(kCoarse, 0.9f);
    EXPECT_FALSE(editor->isUpdatePending()) << "no postUpdate while closed";
}

TEST_F(EditorTest, IndicesOutsideTheParametersOnlyAskForAnUpdate)
{
    ASSERT_TRUE(host.open());
    host.idle();
    // The neighbours of the valid range, which runs from 0 to 7.
    for (VstInt32 index : {-1, 8}) {
        ASSERT_FALSE(host.vst2Editor()->isUpdatePending());
        host.vst2Editor()->setParameter(index, 0.7f);
        EXPECT_TRUE(host.vst2Editor()->isUpdatePending()) << index;
        for (const test::Place& p : test::kPlaces)
            EXPECT_FALSE(host.editor()->getKnob(p.tag)->isDirty()) << index;
        EXPECT_FALSE(host.editor()->getWindowMenu()->isDirty());
        // Uses up the posted update, so the next index starts with nothing pending as the ASSERT
        // requires.
        host.idle();
    }
}

TEST_F(EditorTest, HostAutomationOfTheWindowPicksTheMenuEntry)
{
    ASSERT_TRUE(host.open());
    // The entry does not simply switch once as the value grows: 0.2 gives cos^2, 0.25 and 0.5 give
    // triang again, and 1.0 gives cos^2. The value 0.111111112 is the float the menu itself sends
    // for cos^2, so it has to read back as that entry.
    struct Case {
        float value;
        const char* entry;
    } cases[] = {{0.05f, "triang"}, {0.2f, "cos^2"}, {0.25f, "triang"}, {0.5f, "triang"}, {1.0f, "cos^2"},
                 {0.111111112f, "cos^2"}, {0.0f, "triang"}};
    for (const Case& c : cases) {
        host.setParameter(kWindow, c.value);
        EXPECT_EQ(host.menuText(), c.entry) << c.value;
        // Unlike a knob, which stays dirty until the next idle, the menu has been redrawn by the
        // time setParameter returns.
        EXPECT_FALSE(host.editor()->getWindowMenu()->isDirty()) << "drawn at once";
    }
}

TEST_F(EditorTest, WindowValuesThatNameNoEntryKeepTheMenusEntry)
{
    ASSERT_TRUE(host.open());
    // Moves the menu off the entry it opens with, so that falling back to the first entry would
    // show as a change.
    host.setParameter(kWindow, 1.0f);
    // The menu's own reading of values no int can hold; the effect is not asked.
    for (float value : {3e9f, -3e9f, 1e30f, std::numeric_limits<float>::quiet_NaN()}) {
        host.vst2Editor()->setParameter(kWindow, value);
        EXPECT_EQ(host.menuText(), "cos^2") << value;
    }
}

TEST_F(EditorTest, HostAutomationMovesKnobAndDisplayAtTheNextIdle)
{
    ASSERT_TRUE(host.open());
    // Finishes the drawing left from the open; otherwise the knob could be dirty before the value
    // changes.
    host.idle();
    host.setParameter(kCoarse, 0.65f);
    CAnimKnob* knob = host.editor()->getKnob(kCoarse);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.65f);
    EXPECT_TRUE(knob->isDirty());
    // 0.65 × 48 = 31.2, rounded down to 31, less 24 gives 7. The text is new at once, while the
    // drawing waits for idle.
    EXPECT_EQ(host.displayText(kCoarse), "7 st");
    host.idle();
    EXPECT_FALSE(knob->isDirty());
    EXPECT_FALSE(host.editor()->getDisplay(kCoarse)->isDirty());
    // An echo would send the host's own change back to it as if the user had turned the knob.
    EXPECT_TRUE(test::automationLog().take().empty()) << "host changes are not echoed as automation";
}

}  // namespace
