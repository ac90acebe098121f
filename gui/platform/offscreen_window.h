// The back end without a window system: keeps what was presented, for tests and snapshots.
#pragma once

#include <vector>

#include "gui/platform/platform_window.h"

namespace gui {

class OffscreenWindow : public PlatformWindow {
public:
    OffscreenWindow(CPoint origin, int width, int height, PlatformEventHandler& handler);
    ~OffscreenWindow() override;

    void present(const PixelBuffer& pixels, const CRect& area) override;
    void processEvents() override {}
    std::unique_ptr<PlatformWindow> createPopup(CPoint topLeft, int width, int height,
                                                PlatformEventHandler& handler) override;

    // What the window shows now.
    const PixelBuffer& image() const { return shown; }
    // Position relative to the window that made it (0, 0 for a main window).
    CPoint origin() const { return position; }
    // The pop-up made by this window that is open now, or null.
    OffscreenWindow* openPopup() const { return popups.empty() ? nullptr : popups.back(); }
    // Sends an event as the window system would.
    void deliver(const PlatformEvent& event) { handler.onPlatformEvent(event); }
    // Makes the window this size, as a host that sizes its plug-in's window does, keeping
    // what it shows where it stays, and tells the handler. New parts show kStalePixel, as a
    // window without a background shows whatever was on the screen, until painted.
    void resize(int width, int height);
    static constexpr Pixel kStalePixel = 0xFF00FF;

private:
    CPoint position;
    PixelBuffer shown;
    PlatformEventHandler& handler;
    OffscreenWindow* owner = nullptr;
    std::vector<OffscreenWindow*> popups;
};

}  // namespace gui
