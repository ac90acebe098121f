// The editor object an effect may own. The dispatcher forwards the editor requests
// (rectangle, open, close, idle) to it; a GUI kit derives its own editor base from it.
#pragma once

#include "vst2/aeffect.h"

class AudioEffect;

class AEffEditor {
public:
    // UI thread. Registers this editor with the effect (which then owns it).
    explicit AEffEditor(AudioEffect* effect);
    virtual ~AEffEditor() = default;

    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    // UI thread, any time (also before open): stores a pointer to the editor's own rectangle.
    virtual bool getRect(ERect** rect)
    {
        *rect = nullptr;
        return false;
    }
    // UI thread: ptr is the host's parent window (HWND on Windows, an X11 Window id on Linux).
    virtual bool open(void* parentWindow)
    {
        systemWindow = parentWindow;
        return true;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual void idle() {}
    virtual bool onKeyDown(char, VstInt32, VstInt32) { return false; }
    virtual bool onKeyUp(char, VstInt32, VstInt32) { return false; }
    virtual bool setKnobMode(VstInt32) { return false; }

    // Any thread: the effect tells its editor of every parameter change it has stored,
    // first postUpdate, then setParameter with the index and value as received.
    virtual void postUpdate() {}
    virtual void setParameter(VstInt32 index, float value)
    {
        (void)index;
        (void)value;
    }

    AudioEffect* getEffect() const { return effect; }

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
};
