/*
 * Keeps the editor's picture in a pixel buffer, which views are rendered into and areas are copied
 * from to the window. Platform events are routed to views, and except for exposes they end in a
 * pass over the dirty views, which idle runs too. needsFullDraw overrides that pass: a change of
 * views, background or buffer size sets it, and drawing the whole frame clears it. Views are drawn
 * in list order and hit-tested in reverse, so the one added last is on top.
 */
#include "gui/cframe.h"

#include <algorithm>
#include <utility>

#include "gui/cbitmap.h"
#include "gui/cdrawcontext.h"
#include "gui/coptionmenu.h"
#include "gui/cpopuplist.h"

CFrame::CFrame(const CRect& r, void* parent, void* owner)
    : CView(r), editor(owner), pixels(r.width(), r.height())
{
    frame = this;
    window = gui::createChildWindow(parent, r.width(), r.height(), *this);
}

CFrame::~CFrame()
{
    // The popup was created from the window, so it is released before the window is.
    closePopup();
    removeAll(true);
    if (background)
        background->forget();
    window.reset();
}

bool CFrame::setBackground(CBitmap* bitmap)
{
    // The new bitmap is remembered before the old one is forgotten; otherwise setting the same
    // bitmap again could drop its last reference and destroy it.
    if (bitmap)
        bitmap->remember();
    if (background)
        background->forget();
    background = bitmap;
    needsFullDraw = true;
    return true;
}

void CFrame::setBackgroundColor(const CColor& colour)
{
    backgroundColor = colour;
    needsFullDraw = true;
}

bool CFrame::addView(CView* view)
{
    if (view == nullptr)
        return false;
    views.push_back(view);
    view->setFrame(this);
    needsFullDraw = true;
    return true;
}

bool CFrame::removeView(CView* view, bool withForget)
{
    auto it = std::find(views.begin(), views.end(), view);
    if (it == views.end())
        return false;
    // The popup and the mouse capture both point at the view, so they end here, before forget can
    // destroy it.
    if (view == popupMenu)
        closePopup();
    if (view == mouseView)
        cancelMouse();
    views.erase(it);
    view->setFrame(nullptr);
    if (withForget)
        view->forget();
    needsFullDraw = true;
    return true;
}

void CFrame::removeAll(bool withForget)
{
    closePopup();
    cancelMouse();
    std::vector<CView*> old;
    // Emptying the list first means that code run by setFrame or forget finds no views here, not
    // pointers to ones already released.
    old.swap(views);
    for (CView* view : old) {
        view->setFrame(nullptr);
        if (withForget)
            view->forget();
    }
    needsFullDraw = true;
}

CView* CFrame::getView(int index) const
{
    return index >= 0 && index < getNbViews() ? views[std::size_t(index)] : nullptr;
}

void CFrame::render(const CRect& area)
{
    CDrawContext context(pixels);
    context.setClipRect(area);
    CRect picture;
    if (background) {
        picture = CRect(0, 0, background->getWidth(), background->getHeight());
        // The destination is the whole buffer, but the copy skips points outside the source, so
        // the picture is neither stretched nor repeated.
        background->draw(&context, CRect(0, 0, pixels.width(), pixels.height()));
    }
    // Right of and below the picture (all of it without one): the background colour.
    context.setFillColor(background ? backgroundColor : kBlackCColor);
    // The two fills meet without overlap: a 100 x 50 picture in a 150 x 80 buffer leaves columns
    // 100 to 149 at full height, then rows 50 to 79 of the first 100 columns.
    context.fillRect(CRect(picture.right, 0, pixels.width(), pixels.height()));
    context.fillRect(CRect(0, picture.bottom, picture.right, pixels.height()));
    for (CView* view : views)
        if (view->getViewSize().overlaps(area))
            view->draw(&context);
}

void CFrame::show(const CRect& area)
{
    if (window)
        window->present(pixels, area);
}

void CFrame::draw(CDrawContext*)
{
    CRect all(0, 0, pixels.width(), pixels.height());
    render(all);
    for (CView* view : views)
        view->setDirty(false);
    needsFullDraw = false;
    show(all);
}

void CFrame::drawView(CView* view)
{
    if (needsFullDraw) {
        draw();
        return;
    }
    render(view->getViewSize());
    view->setDirty(false);
    show(view->getViewSize());
}

void CFrame::drawDirtyViews()
{
    if (needsFullDraw) {
        draw();
        return;
    }
    for (CView* view : views)
        if (view->isDirty())
            drawView(view);
}

void CFrame::cancelMouse()
{
    // A view that loses the pointer mid-drag (the window system took it, the view goes)
    // still ends its gesture.
    if (CView* target = std::exchange(mouseView, nullptr))
        target->onMouseCancelled();
}

void CFrame::idle()
{
    // Events come first, so what they change is painted in this same idle.
    if (window)
        window->processEvents();
    drawDirtyViews();
}

CView* CFrame::viewAt(const CPoint& where) const
{
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if ((*it)->getViewSize().pointInside(where))
            return *it;
    return nullptr;
}

void CFrame::onPlatformEvent(const gui::PlatformEvent& event)
{
    switch (event.type) {
    case gui::EventType::expose:
        // The buffer still holds the last picture, so an exposed area is only copied unless a full
        // draw is due.
        if (needsFullDraw)
            draw();
        else
            show(event.area);
        return;
    case gui::EventType::buttonPress:
        // With a popup open, a press only closes it and doesn't reach the view under the pointer.
        if (isPopupOpen()) {
            closePopup();
            break;
        }
        // A further button pressed during a drag is ignored, so the view that has the mouse keeps
        // it until a release or a cancel.
        if (mouseView == nullptr) {
            CView* target = viewAt(event.where);
            // Only kMouseEventHandled captures the mouse. A Control-click on a knob returns
            // another result, so no move or release follows it.
            if (target && target->onMouseDown(event.where, event.buttons) == kMouseEventHandled)
                mouseView = target;
        }
        break;
    case gui::EventType::motion:
        if (mouseView)
            mouseView->onMouseMoved(event.where, event.buttons);
        break;
    case gui::EventType::buttonRelease:
        if (mouseView) {
            CView* target = mouseView;
            // Cleared before the call, so if onMouseUp leads to the view's removal, removeView
            // doesn't cancel a gesture that is already ending.
            mouseView = nullptr;
            target->onMouseUp(event.where, event.buttons);
        }
        break;
    case gui::EventType::cancel:
        cancelMouse();
        break;
    case gui::EventType::resize:
        windowResized(event.area.width(), event.area.height());
        break;
    case gui::EventType::scaleChange:
        if (scaleListener)
            scaleListener(event.scale);
        break;
    }
    drawDirtyViews();
}

void CFrame::windowResized(int width, int height)
{
    // Never smaller than the frame, so that every view is drawn whole; larger where the
    // window is, so that no part of the window is left unpainted.
    width = std::max(width, size.width());
    // Each side is taken separately: a 400 x 300 frame in a 500 x 200 window gets a 500 x 300
    // buffer.
    height = std::max(height, size.height());
    if (width == pixels.width() && height == pixels.height())
        return;
    pixels = gui::PixelBuffer(width, height);
    // The new buffer doesn't carry over the old picture, so everything has to be drawn again.
    needsFullDraw = true;
}

void CFrame::openPopup(COptionMenu* menu)
{
    closePopup();
    if (window == nullptr)
        return;
    // The list is built before its window because its width and height set the window's size.
    popupList = std::make_unique<CPopupList>(*menu);
    popupMenu = menu;
    popupWindow = window->createPopup(menu->getViewSize().bottomLeft(), popupList->width(), popupList->height(),
                                      popupHandler);
    // Without a window the list and menu are dropped too, so no half-open popup remains.
    if (popupWindow == nullptr) {
        popupList.reset();
        popupMenu = nullptr;
        return;
    }
    popupWindow->present(popupList->image(), CRect(0, 0, popupList->width(), popupList->height()));
}

void CFrame::closePopup()
{
    popupWindow.reset();
    popupList.reset();
    popupMenu = nullptr;
}

void CFrame::onPopupEvent(const gui::PlatformEvent& event)
{
    // An event that arrives after the popup has closed has no list to go to and is ignored.
    if (!popupList)
        return;
    int chosen = -1;
    CRect all(0, 0, popupList->width(), popupList->height());
    switch (popupList->handle(event, chosen)) {
    case CPopupList::Outcome::stay:
        popupWindow->present(popupList->image(), event.type == gui::EventType::expose ? event.area : all);
        break;
    case CPopupList::Outcome::cancel:
        closePopup();
        break;
    case CPopupList::Outcome::choose: {
        // closePopup clears popupMenu, so the pointer is saved first. The popup is gone before
        // takeChoice runs, and dirty views are drawn here because this event doesn't pass through
        // onPlatformEvent.
        COptionMenu* menu = popupMenu;
        closePopup();
        menu->takeChoice(chosen);
        drawDirtyViews();
        break;
    }
    }
}
