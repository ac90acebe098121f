// The base of everything a frame shows: a rectangle that draws itself and may take mouse
// input. UI thread only.
#pragma once

#include "gui/cbuttonstate.h"
#include "gui/crect.h"
#include "gui/creferencecounter.h"

class CDrawContext;
class CFrame;

enum CMouseEventResult {
    kMouseEventNotHandled = 0,
    kMouseEventHandled,                                // the view wants the moves and the release
    kMouseDownEventHandledButDontNeedMovedOrUpEvents,  // done with this press
};

class CView : public CReferenceCounter {
public:
    explicit CView(const CRect& size);
    ~CView() override = default;

    virtual void draw(CDrawContext* context);

    // Frame coordinates; buttons as the event carried them.
    virtual CMouseEventResult onMouseDown(const CPoint& where, CButtonState buttons);
    virtual CMouseEventResult onMouseMoved(const CPoint& where, CButtonState buttons);
    virtual CMouseEventResult onMouseUp(const CPoint& where, CButtonState buttons);
    // The window system took the pointer away while a button was held: no up event follows.
    virtual void onMouseCancelled() {}

    // A dirty view is drawn again at the frame's next idle.
    virtual void setDirty(bool state = true) { dirty = state; }
    virtual bool isDirty() const { return dirty; }
    // Draws the view at once through its frame.
    void redraw();

    const CRect& getViewSize() const { return size; }
    void setViewSize(const CRect& r) { size = r; }
    void setTransparency(bool state) { transparency = state; }
    bool getTransparency() const { return transparency; }

    // Set by the frame when it takes the view.
    void setFrame(CFrame* owner) { frame = owner; }
    CFrame* getFrame() const { return frame; }

protected:
    CRect size;
    CFrame* frame = nullptr;
    bool dirty = false;
    bool transparency = false;
};
