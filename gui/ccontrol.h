// A view with a normalised value that reports the user's changes to its listener.
#pragma once

#include "gui/cview.h"

class CBitmap;
class CControl;

class CControlListener {
public:
    virtual ~CControlListener() = default;
    // UI thread: a user gesture changed control's value. context may be null.
    virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
    // UI thread: a user gesture on control starts (a knob's button goes down, a menu entry is
    // chosen) and ends (the button goes up, the choice is made, the drag is cancelled). Every
    // valueChanged of a gesture lies between the two.
    virtual void controlBeginEdit(CControl* control) { (void)control; }
    virtual void controlEndEdit(CControl* control) { (void)control; }
};

class CControl : public CView {
public:
    // Takes a reference to background (may be null) for the control's life.
    CControl(const CRect& size, CControlListener* listener = nullptr, int tag = 0, CBitmap* background = nullptr);
    ~CControl() override;

    // Stores the value; the control is drawn again at the next idle.
    virtual void setValue(float v) { value = v; }
    virtual float getValue() const { return value; }
    void setDefaultValue(float v) { defaultValue = v; }
    float getDefaultValue() const { return defaultValue; }
    // Clamps the value into the normalised range [0, 1].
    void bounceValue();

    int getTag() const { return tag; }
    CControlListener* getListener() const { return listener; }
    CBitmap* getBackground() const { return background; }

    // Dirty when marked so or when the value differs from the one last drawn.
    bool isDirty() const override;
    void setDirty(bool state = true) override;

protected:
    // Tell the listener, if there is one.
    void notifyListener();
    void beginEdit();
    void endEdit();

    CControlListener* listener;
    int tag;
    float value = 0.0f;
    float drawnValue = 0.0f;
    float defaultValue = 0.5f;
    CBitmap* background;
};
