#include "gui/canimknob.h"

#include <atomic>

#include "gui/cbitmap.h"
#include "gui/cdrawcontext.h"

namespace {
std::atomic<int> knobMode{kLinearMode};
}

void CAnimKnob::setKnobMode(int mode)
{
    knobMode = mode;
}

int CAnimKnob::getKnobMode()
{
    return knobMode;
}

CAnimKnob::CAnimKnob(const CRect& r, CControlListener* l, int t, int images, int imageHeight, CBitmap* strip,
                     const CPoint& stripOffset)
    : CControl(r, l, t, strip), subPixmaps(images), heightOfOneImage(imageHeight), offset(stripOffset)
{
}

int CAnimKnob::currentSubPixmap() const
{
    // The value picks a row of the strip, which is then lowered to the start of its image.
    // Values outside [0, 1] show the end images; the row is made an integer only once it lies
    // inside the strip, since a host may send values (huge ones, NaN) that no int can hold.
    float lastRow = float(heightOfOneImage * (subPixmaps - 1));
    float row = value * lastRow;
    if (!(row > 0.0f) || heightOfOneImage <= 0)
        return 0;
    if (row >= lastRow)
        return subPixmaps - 1;
    return static_cast<int>(row) / heightOfOneImage;
}

void CAnimKnob::draw(CDrawContext* context)
{
    if (background) {
        CPoint where = offset.offset(0, currentSubPixmap() * heightOfOneImage);
        if (transparency)
            background->drawTransparent(context, size, where);
        else
            background->draw(context, size, where);
    }
    setDirty(false);
}

CMouseEventResult CAnimKnob::onMouseDown(const CPoint& where, CButtonState buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    if (buttons == (kLButton | kControl)) {
        if (value != defaultValue) {
            beginEdit();
            value = defaultValue;
            notifyListener();
            endEdit();
        }
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    dragging = true;
    beginEdit();
    zoomed = (buttons & kShift) != 0;
    anchor = where;
    anchorValue = value;
    return kMouseEventHandled;
}

CMouseEventResult CAnimKnob::onMouseMoved(const CPoint& where, CButtonState buttons)
{
    if (!dragging)
        return kMouseEventNotHandled;
    bool zoom = (buttons & kShift) != 0;
    if (zoom != zoomed) {
        // Changing the scale mid-drag continues from here instead of jumping.
        zoomed = zoom;
        anchor = where;
        anchorValue = value;
    }
    float range = float(travel) * (zoomed ? zoomFactor : 1.0f);
    int distance = (where.x - anchor.x) + (anchor.y - where.y);
    float old = value;
    value = anchorValue + float(distance) / range;
    bounceValue();
    if (value != old)
        notifyListener();
    return kMouseEventHandled;
}

CMouseEventResult CAnimKnob::onMouseUp(const CPoint& where, CButtonState buttons)
{
    if (!dragging)
        return kMouseEventNotHandled;
    onMouseMoved(where, buttons);
    dragging = false;
    endEdit();
    return kMouseEventHandled;
}

void CAnimKnob::onMouseCancelled()
{
    if (!dragging)
        return;
    dragging = false;
    endEdit();
}
