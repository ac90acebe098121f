// A top-level window of the host's own in which a plug-in opens its editor, and the input
// gestures veltrana-host performs on it through the window system. One file per platform
// implements it (editor_window_x11.cpp; a Win32 one can follow); editor_session and the
// commands see only this interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct Gesture {
    enum class Kind { Click, Drag };
    Kind kind = Kind::Click;
    int x = 0, y = 0;    // window pixels, from the top-left corner
    int dx = 0, dy = 0;  // drags: the distance moved, right and down positive
    bool shift = false;
    bool control = false;
    std::string text;    // as given, for messages
};

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // rows from the top, 3 bytes a pixel: red, green, blue
};

class EditorWindow {
public:
    virtual ~EditorWindow() = default;

    // Makes the window system what a plug-in meets on a desktop, before any plug-in is
    // created: X errors reported and survived instead of ending the program, and the usual
    // ICCCM and EWMH atoms interned on a connection kept open for the program's life (some
    // toolkits only look atoms up, and a bare X server without a window manager has none).
    // Nothing to do where there is no display, and on Windows. Any number of calls; UI thread.
    static void prepareDesktop();

    // Makes the desktop say it is at this scale factor (1 = 96 dpi) to the editors opened
    // from here on, the way a desktop set to that scale says it, for editors that take no
    // scale from the host: on X11 the display's Xft.dpi resource becomes 96 times the factor
    // (and GDK_SCALE, which would win, is cleared) until the program ends, when the display's
    // resources are put back as they were. Throws HostError with kExitUnavailable where the
    // window system cannot be told (Windows, where each monitor's own DPI decides). After
    // prepareDesktop; UI thread.
    static void announceScale(double factor);
    // The largest factor --scale takes.
    static constexpr double kLargestScale = 4.0;

    // Opens a connection to the window system and shows a fixed-size top-level window.
    // Throws HostError with kExitUnavailable when there is no display. UI thread.
    static std::unique_ptr<EditorWindow> create(int width, int height, const std::string& title);

    // The parent an editor opens in: the X11 Window id, an HWND on Windows.
    virtual void* parentHandle() const = 0;
    virtual void resize(int width, int height) = 0;
    // Handles the window's own events; false once the user has asked to close it.
    virtual bool pumpEvents() = 0;
    // Performs one gesture through the window system's input (not by calling the plug-in),
    // calling `idle` between its steps so the plug-in can take the events.
    virtual void perform(const Gesture& gesture, const std::function<void()>& idle) = 0;
    // The window's pixels as shown, the plug-in's child windows included.
    virtual RgbImage capture() = 0;
};

// "X,Y" for a click, "X,Y:DX,DY" for a drag, each optionally followed by ":shift" and/or
// ":control". Usage error when malformed.
Gesture parseGesture(Gesture::Kind kind, const std::string& text);

// PNG, 8-bit RGB, written to path; a file problem naming shownName (the output the user
// named, when path is its temporary file) when it cannot be written.
void writePng(const std::string& path, const std::string& shownName, const RgbImage& image);
