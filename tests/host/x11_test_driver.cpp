/*
 * Plays the user and the window manager towards a window on an X display. The constructor opens
 * the connection that the other methods work through, so they need it to have succeeded. A
 * successful findWindow stores the window that drag and requestClose then act on, and so comes
 * first; rootResources needs the connection alone. Pointer input goes through XTest at screen
 * positions, while the close request is a message sent to the window itself.
 */
#include "x11_test_driver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace {
Display* displayOf(void* connection) { return static_cast<Display*>(connection); }
}

X11TestDriver::X11TestDriver(const std::string& display) : connection(XOpenDisplay(display.c_str())) {}

X11TestDriver::~X11TestDriver()
{
    if (connection != nullptr)
        XCloseDisplay(displayOf(connection));
}

bool X11TestDriver::findWindow(const std::string& title, double seconds)
{
    Display* display = displayOf(connection);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // A window once found is kept, so a later call returns true at once, whatever title it asks
    // for.
    while (window == 0 && std::chrono::steady_clock::now() < deadline) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && window == 0; ++i) {
                char* name = nullptr;
                if (XFetchName(display, children[i], &name) && name != nullptr) {
                    if (title == name)
                        window = children[i];
                    XFree(name);
                }
            }
            XFree(children);
        }
        if (window == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return window != 0;
}

void X11TestDriver::drag(int x, int y, int dx)
{
    Display* display = displayOf(connection);
    int rootX = 0, rootY = 0;
    Window child;
    // XTest moves the pointer on the screen, so the window's coordinates are turned into root ones
    // first.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    constexpr int kSteps = 8;
    for (int step = 1; step <= kSteps; ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Multiplying before dividing keeps the rounding from adding up: a dx of 20 gives 2, 5, 7,
        // 10, 12, 15, 17, 20, where steps of 20 / 8 = 2 would end at 16.
        XTestFakeMotionEvent(display, -1, rootX + dx * step / kSteps, rootY, CurrentTime);
        XSync(display, False);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

void X11TestDriver::requestClose()
{
    Display* display = displayOf(connection);
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(display, window, False, NoEventMask, &close);
    XSync(display, False);
}

std::string X11TestDriver::rootResources()
{
    Display* display = displayOf(connection);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, RootWindow(display, 0), XInternAtom(display, "RESOURCE_MANAGER", False), 0,
                           1 << 16, False, XA_STRING, &type, &format, &count, &left, &data) == Success &&
        data != nullptr) {
        // Format 8 means that count is in bytes, so it can serve as the text's length.
        if (format == 8)
            text.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return text;
}
