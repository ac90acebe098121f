// The editor on its own, as any plug-in format uses it: built on a controller that records
// what the editor asks and tells, with no plug-in format behind it.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "editor/editor_controller.h"
#include "editor/grain_shift_editor.h"
#include "effect/parameters.h"
#include "gui/canimknob.h"
#include "gui/cframe.h"
#include "gui/coptionmenu.h"
#include "gui/cparamdisplay.h"

namespace {

// Plays the part of the plug-in: it answers the editor's questions from values and writes each
// begin, set and end to calls in the order they arrive. Nothing here empties calls, so a test sees
// everything since construction. A test can also write to values directly, which changes a
// parameter without telling the editor.
class RecordingController : public EditorController {
public:
    RecordingController()
    {
        for (std::int32_t i = 0; i < kNumParameters; ++i)
            values[i] = kParameters[i].startValue;
    }
    float getParameter(std::int32_t index) override { return values[index]; }
    void beginEdit(std::int32_t index) override { calls.push_back("begin " + std::to_string(index)); }
    void performEdit(std::int32_t index, float value) override
    {
        // std::to_string prints six decimals, so 0.65f is logged as "0.650000". The value is
        // stored before the editor hears of it, so a getParameter made during that call already
        // returns the new one.
        calls.push_back("set " + std::to_string(index) + " " + std::to_string(value));
        values[index] = value;
        // As a plug-in does: the change comes back to the editor.
        if (editor)
            editor->parameterChanged(index, value);
    }
    void endEdit(std::int32_t index) override { calls.push_back("end " + std::to_string(index)); }

    float values[kNumParameters] = {};
    std::vector<std::string> calls;
    GrainShiftEditor* editor = nullptr;
};

struct StandaloneEditor : ::testing::Test {
    StandaloneEditor() { controller.editor = &editor; }
    std::string displayText(std::int32_t tag)
    {
        char text[CParamDisplay::textCapacity];
        editor.getDisplay(tag)->getDisplayText(text);
        return text;
    }
    void event(gui::EventType type, CPoint where, CButtonState buttons)
    {
        editor.getFrame()->handleEvent({type, where, buttons, {}});
    }

    // Declared before editor, which takes a reference to it: members are built in this order and
    // destroyed in reverse, so the controller outlives the editor.
    RecordingController controller;
    GrainShiftEditor editor{controller};
};

TEST_F(StandaloneEditor, HasItsSizeBeforeOpeningAndOpensClosesAndReopens)
{
    EXPECT_EQ(editor.getWidth(), 312);
    EXPECT_EQ(editor.getHeight(), 192);
    EXPECT_FALSE(editor.isOpen());
    EXPECT_EQ(editor.getFrame(), nullptr);
    for (int round = 0; round < 3; ++round) {
        // A different value each round (0.65, 0.75, 0.85), written without parameterChanged, so
        // the knob can only show it if open reads the controller again.
        controller.values[kCoarse] = 0.65f + 0.1f * float(round);
        ASSERT_TRUE(editor.open(nullptr));
        EXPECT_TRUE(editor.isOpen());
        ASSERT_NE(editor.getFrame(), nullptr);
        EXPECT_EQ(editor.getFrame()->getViewSize(), CRect(0, 0, 312, 192));
        EXPECT_FLOAT_EQ(editor.getKnob(kCoarse)->getValue(), controller.values[kCoarse]) << "read afresh";
        editor.idle();
        editor.close();
        EXPECT_FALSE(editor.isOpen());
        EXPECT_EQ(editor.getFrame(), nullptr);
    }
    editor.close();  // closing a closed editor changes nothing
    editor.idle();   // nor does idling it
    EXPECT_TRUE(controller.calls.empty()) << "opening and closing sends nothing";
}

TEST_F(StandaloneEditor, ChangesMoveTheControlsAtOnceOnTheUiThreadAndAtIdleFromOthers)
{
    ASSERT_TRUE(editor.open(nullptr));
    editor.idle();
    controller.values[kFeedback] = 0.75f;
    editor.parameterChanged(kFeedback, 0.75f);
    EXPECT_EQ(displayText(kFeedback), "50.0 %");

    controller.values[kCoarse] = 0.65f;
    controller.values[kWindow] = 0.2f;
    // The join finishes the thread's calls before the next check, so the old text seen there
    // cannot be a matter of timing. The indices -1 and kNumParameters lie just outside the valid
    // range on either side.
    std::thread([&] {
        editor.parameterChanged(kCoarse, 0.65f);
        editor.parameterChanged(kWindow, 0.2f);
        editor.parameterChanged(-1, 0.5f);  // ignored
        editor.parameterChanged(kNumParameters, 0.5f);
    }).join();
    EXPECT_EQ(displayText(kCoarse), "0 st") << "no control touched off the UI thread";
    editor.idle();
    EXPECT_EQ(displayText(kCoarse), "7 st");
    char text[CParamDisplay::textCapacity];
    editor.getWindowMenu()->getCurrent(text);
    EXPECT_STREQ(text, "cos^2");
}

TEST_F(StandaloneEditor, GesturesReachTheControllerAsBeginSetEnd)
{
    ASSERT_TRUE(editor.open(nullptr));
    editor.idle();
    // The centre of the knob's rectangle, 132 to 164 across and 44 to 76 down.
    CPoint knob(148, 60);  // Coarse
    event(gui::EventType::buttonPress, knob, kLButton);
    // The knob's range spans 200 pixels, so 30 to the right adds 0.15 to the starting 0.5 and
    // gives 0.65.
    event(gui::EventType::motion, knob.offset(30, 0), kLButton);
    event(gui::EventType::buttonRelease, knob.offset(30, 0), kLButton);
    // This press is a whole gesture by itself: begin, the default 0.5 and end are all logged
    // without a release.
    event(gui::EventType::buttonPress, knob, kLButton | kControl);
    EXPECT_EQ(controller.calls, (std::vector<std::string>{"begin 3", "set 3 0.650000", "end 3", "begin 3",
                                                          "set 3 0.500000", "end 3"}));
    EXPECT_EQ(displayText(kCoarse), "0 st");
}

}  // namespace
