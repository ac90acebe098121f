// The kit's VST 2 editor base: the glue between the effect's editor requests and a frame.
// A plug-in's editor derives from it, builds its frame in open and deletes it in close.
#pragma once

#include <atomic>

#include "vst2/aeffeditor.h"

class AudioEffect;
class CFrame;

class AEffGUIEditor : public AEffEditor {
public:
    // UI thread. Registers the editor with the effect, which then owns it.
    explicit AEffGUIEditor(AudioEffect* effect);
    ~AEffGUIEditor() override;

    // UI thread, any time: the editor rectangle the derived editor filled in.
    bool getRect(ERect** rect) override;
    // UI thread: stores the parent window and asks for an update.
    bool open(void* parentWindow) override;
    // UI thread: runs a pending update, then lets the frame take its events and draw.
    void idle() override;
    // UI thread, from idle after postUpdate.
    virtual void update() {}
    // Any thread: asks for an update at the next idle.
    void postUpdate() override;
    // UI thread: the knob mode of the whole library.
    bool setKnobMode(VstInt32 mode) override;
    // UI thread: a wheel turn over the editor; true if taken (the kit's editors take none).
    virtual bool onWheel(float distance);
    // Any thread: the effect stored a parameter value.
    void setParameter(VstInt32 index, float value) override;
    // UI thread: draws the whole frame again.
    virtual void draw(ERect* area);
    // UI thread: lets the host breathe during a long operation on the UI thread.
    virtual void doIdleStuff();

    CFrame* getFrame() const { return frame; }
    bool isUpdatePending() const { return updateFlag.load(); }

protected:
    ERect rect{};
    CFrame* frame = nullptr;
    // Written by any thread (postUpdate), read and cleared by the UI thread (idle).
    std::atomic<bool> updateFlag{false};
};
