/*
 * Supplies the defaults for a view: drawing only clears the dirty flag, and mouse events are
 * declined.
 */
#include "gui/cview.h"

#include "gui/cframe.h"

CView::CView(const CRect& r) : size(r) {}

void CView::draw(CDrawContext*)
{
    dirty = false;
}

CMouseEventResult CView::onMouseDown(const CPoint&, CButtonState)
{
    return kMouseEventNotHandled;
}

CMouseEventResult CView::onMouseMoved(const CPoint&, CButtonState)
{
    return kMouseEventNotHandled;
}

CMouseEventResult CView::onMouseUp(const CPoint&, CButtonState)
{
    return kMouseEventNotHandled;
}

void CView::redraw()
{
    // A view outside any frame has nowhere to draw.
    if (frame)
        frame->drawView(this);
}
