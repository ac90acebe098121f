// The one interface between the kit and a window system. A back end (one file each:
// offscreen_window.cpp, x11_window.cpp, win32_window.cpp) shows a pixel buffer in a native
// window and turns native input into PlatformEvent; it knows nothing of views or controls.
// Everything here runs on the UI thread.
#pragma once

#include <memory>

#include "gui/cbuttonstate.h"
#include "gui/crect.h"
#include "gui/pixel_buffer.h"

namespace gui {

enum class EventType { expose, buttonPress, buttonRelease, motion, cancel, resize, scaleChange };

struct PlatformEvent {
    EventType type = EventType::expose;
    CPoint where;              // window coordinates (outside the window during a drag)
    CButtonState buttons = 0;  // buttons held and modifiers; for a press or release, the
                               // button that changed is included
    CRect area;                // expose: the part of the window to show again; resize: the
                               // window's new size (the host or the window system chose it)
    double scale = 1.0;        // scaleChange: the window's new scale (it moved to a monitor
                               // of another density)
};

class PlatformEventHandler {
public:
    virtual ~PlatformEventHandler() = default;
    // May destroy the pop-up window the event came from; the back end must not touch that
    // window after this returns.
    virtual void onPlatformEvent(const PlatformEvent& event) = 0;
};

class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;

    // Shows area of pixels (a buffer of the window's size) in the window.
    virtual void present(const PixelBuffer& pixels, const CRect& area) = 0;
    // Main windows: takes every pending native event of this window and its pop-ups and
    // hands it to the handlers. Never waits.
    virtual void processEvents() = 0;
    // Main windows: a file descriptor that turns readable when native events arrive, for a
    // host's run loop to watch and then call processEvents; -1 when the back end has none
    // (offscreen; Win32, whose messages come through the thread's own queue). Events the
    // window system read while drawing do not make it readable again, so a run loop also
    // calls processEvents on a timer (the frame's idle).
    virtual int eventDescriptor() const { return -1; }
    // The native window (an X11 Window id, an HWND) as the embedding host knows windows; null
    // offscreen.
    virtual void* nativeHandle() const { return nullptr; }
    // A borderless window above everything else whose top-left corner is at topLeft of this
    // window, holding all pointer input until it is destroyed (a click outside it arrives
    // as a press outside its area).
    virtual std::unique_ptr<PlatformWindow> createPopup(CPoint topLeft, int width, int height,
                                                        PlatformEventHandler& handler) = 0;
};

// A child window of the native parent (an X11 Window id, an HWND), at its top-left corner;
// without a parent, or when the window system cannot be reached, an offscreen window.
std::unique_ptr<PlatformWindow> createChildWindow(void* parent, int width, int height,
                                                  PlatformEventHandler& handler);

// What the desktop asks of windows in parent (null: of the default screen) as a scale
// factor, 1 when nothing says (offscreen, no display). Native back ends only; UI thread.
double desktopScale(void* parent);

// Per back end.
std::unique_ptr<PlatformWindow> createOffscreenWindow(int width, int height, PlatformEventHandler& handler);
// Null when the native window cannot be made.
std::unique_ptr<PlatformWindow> createNativeChildWindow(void* parent, int width, int height,
                                                        PlatformEventHandler& handler);

}  // namespace gui
