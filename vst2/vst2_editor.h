// The editor's VST 2 face: answers the dispatcher's editor requests (rectangle, open, close,
// idle, knob mode), passes the effect's parameter changes on to the editor, and is the
// editor's controller, which sends the user's gestures to the host as automation between
// audioMasterBeginEdit and audioMasterEndEdit. The effect owns it (the base registers it).
#pragma once

#include <atomic>

#include "editor/editor_controller.h"
#include "editor/grain_shift_editor.h"
#include "vst2/aeffeditor.h"

class AudioEffectX;

class Vst2Editor : public AEffEditor, private EditorController {
public:
    // UI thread, from the effect's constructor.
    explicit Vst2Editor(AudioEffectX* effect);
    ~Vst2Editor() override;

    // UI thread, any time: the editor's size, also before the first open; while closed it
    // follows the desktop's scale (VST 2 hosts say none: see GrainShiftEditor::systemScale).
    bool getRect(ERect** rect) override;
    // UI thread: stores the parent window, asks for an update, opens the editor in it at the
    // scale the desktop asks of that window (a size other than getRect said goes to the host
    // as audioMasterSizeWindow). False, with nothing open, for a null parent, a window that
    // does not exist or no window system to show it on: the host has no editor then.
    bool open(void* parentWindow) override;
    // UI thread: opens the editor in a window of its own that nobody sees, for tests.
    bool openOffscreen();
    void close() override;
    // UI thread: runs a pending update, then the editor's idle.
    void idle() override;
    // UI thread, from idle after postUpdate; nothing to do for this editor.
    virtual void update() {}
    // Any thread: asks for an update at the next idle.
    void postUpdate() override;
    // UI thread: the knob mode of the whole GUI kit.
    bool setKnobMode(VstInt32 mode) override;
    // UI thread: a wheel turn over the editor; true if taken (this editor takes none).
    virtual bool onWheel(float distance);
    // Any thread: the effect stored value for index. The editor follows (see
    // GrainShiftEditor::parameterChanged); an open editor is then asked for an update.
    void setParameter(VstInt32 index, float value) override;
    // UI thread: draws the whole window again.
    virtual void draw(ERect* area);
    // UI thread: lets the host breathe during a long operation on the UI thread.
    virtual void doIdleStuff();

    GrainShiftEditor& getView() { return view; }
    const GrainShiftEditor& getView() const { return view; }
    CFrame* getFrame() const { return view.getFrame(); }
    bool isUpdatePending() const { return updateFlag.load(); }

private:
    // UI thread: the rectangle follows the editor's size; true when it changed.
    bool updateRect();
    // UI thread: asks the host to give the open editor's window its new size.
    void askHostForSize();

    // EditorController, UI thread: the effect's values, and the user's gestures as
    // automation.
    float getParameter(std::int32_t index) override;
    void beginEdit(std::int32_t index) override;
    void performEdit(std::int32_t index, float value) override;
    void endEdit(std::int32_t index) override;

    AudioEffectX* const effectX;
    GrainShiftEditor view{*this};
    ERect rect{};
    // Written by any thread (postUpdate), read and cleared by the UI thread (idle).
    std::atomic<bool> updateFlag{false};
};
