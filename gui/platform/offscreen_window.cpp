/*
 * Stands in for a native window with a pixel buffer that present copies into and resize replaces.
 * The caller owns each pop-up; window and pop-up keep only plain pointers to each other. The
 * destructor clears both directions, so either may go first.
 */
#include "gui/platform/offscreen_window.h"

#include <algorithm>

namespace gui {

OffscreenWindow::OffscreenWindow(CPoint origin, int width, int height, PlatformEventHandler& h)
    : position(origin), shown(width, height), handler(h)
{
}

OffscreenWindow::~OffscreenWindow()
{
    // Unlinking here keeps openPopup from returning a destroyed window.
    if (owner)
        owner->popups.erase(std::remove(owner->popups.begin(), owner->popups.end(), this), owner->popups.end());
    for (OffscreenWindow* popup : popups)
        popup->owner = nullptr;
}

void OffscreenWindow::present(const PixelBuffer& pixels, const CRect& area)
{
    // Clipped to both buffers, since their sizes may differ after a resize.
    CRect r = area.intersect(CRect(0, 0, std::min(shown.width(), pixels.width()),
                                   std::min(shown.height(), pixels.height())));
    for (int y = r.top; y < r.bottom; ++y)
        std::copy(pixels.row(y) + r.left, pixels.row(y) + r.right, shown.row(y) + r.left);
}

void OffscreenWindow::resize(int width, int height)
{
    // Growing from 100 to 120 wide leaves columns 100 to 119 stale.
    PixelBuffer kept(width, height, kStalePixel);
    for (int y = 0; y < std::min(height, shown.height()); ++y)
        std::copy(shown.row(y), shown.row(y) + std::min(width, shown.width()), kept.row(y));
    // Swapped in before the event, so a handler that presents at once draws into the new size.
    shown = std::move(kept);
    PlatformEvent event;
    event.type = EventType::resize;
    event.area = CRect(0, 0, width, height);
    handler.onPlatformEvent(event);
}

std::unique_ptr<PlatformWindow> OffscreenWindow::createPopup(CPoint topLeft, int width, int height,
                                                             PlatformEventHandler& h)
{
    auto popup = std::make_unique<OffscreenWindow>(topLeft, width, height, h);
    popup->owner = this;
    popups.push_back(popup.get());
    return popup;
}

std::unique_ptr<PlatformWindow> createOffscreenWindow(int width, int height, PlatformEventHandler& handler)
{
    return std::make_unique<OffscreenWindow>(CPoint(), width, height, handler);
}

}  // namespace gui
