/*
 * Tracks whether the value on screen is still current: clearing the dirty mark records the value
 * as drawn, and a later difference makes the control dirty without a mark.
 */
#include "gui/ccontrol.h"

#include "gui/cbitmap.h"

CControl::CControl(const CRect& r, CControlListener* l, int t, CBitmap* bitmap)
    : CView(r), listener(l), tag(t), background(bitmap)
{
    if (background)
        background->remember();
    dirty = true;
}

CControl::~CControl()
{
    if (background)
        background->forget();
}

void CControl::bounceValue()
{
    if (value > 1.0f)
        value = 1.0f;
    else if (value < 0.0f)
        value = 0.0f;
}

bool CControl::isDirty() const
{
    // A value changed and put back before the next draw compares equal and causes no redraw by
    // itself.
    return dirty || value != drawnValue;
}

void CControl::setDirty(bool state)
{
    dirty = state;
    if (!state)
        drawnValue = value;
}

void CControl::notifyListener()
{
    if (listener)
        listener->valueChanged(nullptr, this);
}

void CControl::beginEdit()
{
    if (listener)
        listener->controlBeginEdit(this);
}

void CControl::endEdit()
{
    if (listener)
        listener->controlEndEdit(this);
}
