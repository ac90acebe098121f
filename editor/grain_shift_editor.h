// The effect's own window: the background picture, seven film-strip knobs with a value
// display under each, and the Window menu. It speaks to the effect only through
// getParameter and setParameterAutomated.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "gui/aeffguieditor.h"
#include "gui/ccontrol.h"

class CAnimKnob;
class CBitmap;
class COptionMenu;
class CParamDisplay;

class GrainShiftEditor : public AEffGUIEditor, public CControlListener {
public:
    static constexpr int kBackgroundBitmap = 128;
    static constexpr int kKnobStripBitmap = 129;
    static constexpr int kKnobCount = 7;  // tags 0, 1, 3, 4, 5, 6, 7

    // UI thread, from the effect's constructor.
    explicit GrainShiftEditor(AudioEffect* effect);
    // UI thread, from the effect's destructor.
    ~GrainShiftEditor() override;

    // UI thread: builds the frame and every control from the effect's values; returns true.
    bool open(void* parentWindow) override;
    // UI thread: deletes the frame with every control in it.
    void close() override;
    // UI thread: applies the changes other threads recorded, then runs the base's idle.
    void idle() override;
    // Any thread: the effect stored value for index. On the UI thread the control moves at
    // once (the Window menu is drawn at once too); any other thread only records the index,
    // and the next idle moves the control, so a host opening or closing the editor at the
    // same time never has a control touched that is being built or deleted. The Window menu
    // is then drawn by that idle rather than from the calling thread.
    void setParameter(VstInt32 index, float value) override;
    // UI thread: a user gesture on a knob or the menu, sent on as automation.
    void valueChanged(CDrawContext* context, CControl* control) override;

    // The controls while open (null otherwise), for tests.
    COptionMenu* getWindowMenu() const { return isOpen ? windowMenu : nullptr; }
    CAnimKnob* getKnob(int tag) const;
    CParamDisplay* getDisplay(int tag) const;
    CBitmap* getBackgroundBitmap() const { return background; }

private:
    // UI thread, open: moves the controls of index as the effect now has it.
    void applyParameter(VstInt32 index, float value);
    bool onUiThread() const { return std::this_thread::get_id() == uiThread.load(); }

    COptionMenu* windowMenu = nullptr;
    CAnimKnob* knobs[kKnobCount] = {};
    CParamDisplay* displays[kKnobCount] = {};
    CBitmap* background = nullptr;
    // Written by the UI thread (set last in open, cleared first in close), read by any.
    std::atomic<bool> isOpen{false};

    // Written by the UI thread (constructor, open, idle), read by any: the thread whose
    // calls may touch controls.
    std::atomic<std::thread::id> uiThread;
    // Set by any thread (a bit per parameter index changed off the UI thread), taken by idle,
    // which reads the values from the effect: it stored each before telling the editor.
    std::atomic<std::uint32_t> pendingIndices{0};
};
