// A knob drawn from a film strip: one sub-image per step, stacked from top (minimum) to
// bottom (maximum). Dragged linearly; Control-click returns it to its default value.
#pragma once

#include "gui/ccontrol.h"

// Knob modes. The kit drags every knob linearly (right or up increases the value); the mode
// is kept as the one library-wide setting editors make.
enum CKnobMode { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };

class CAnimKnob : public CControl {
public:
    // strip holds subPixmaps images of heightOfOneImage rows each; offset is where in the
    // strip the images start. The knob takes a reference to strip.
    CAnimKnob(const CRect& size, CControlListener* listener, int tag, int subPixmaps, int heightOfOneImage,
              CBitmap* strip, const CPoint& offset = CPoint());

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(const CPoint& where, CButtonState buttons) override;
    CMouseEventResult onMouseMoved(const CPoint& where, CButtonState buttons) override;
    CMouseEventResult onMouseUp(const CPoint& where, CButtonState buttons) override;
    void onMouseCancelled() override;

    // With Shift held a drag needs this many times the distance.
    void setZoomFactor(float factor) { zoomFactor = factor; }
    float getZoomFactor() const { return zoomFactor; }
    // The sub-image shown for the current value.
    int currentSubPixmap() const;

    // Pixels of drag for the whole range, unless set otherwise (an editor at a larger screen
    // scale asks for as many more pixels, so that a drag covers the same distance).
    static constexpr int linearTravel = 200;
    void setTravel(int pixels) { travel = pixels > 0 ? pixels : linearTravel; }
    int getTravel() const { return travel; }

    // The knob mode is one setting for the whole library, kept after editors close.
    static void setKnobMode(int mode);
    static int getKnobMode();

private:
    int subPixmaps;
    int heightOfOneImage;
    CPoint offset;
    float zoomFactor = 1.0f;
    int travel = linearTravel;

    bool dragging = false;
    bool zoomed = false;   // Shift held as the drag stands now
    CPoint anchor;         // where the drag (or its last Shift change) started
    float anchorValue = 0;
};
