/*
 * Plays the host's side of an X11 display: it owns a connection and a top-level window for an
 * editor to embed in, inspects the children that appear there and fakes mouse input through XTest.
 * Requests are synced before control returns to the caller, because the editor may act on the same
 * window over another connection.
 */
#include "x11_parent.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {
Display* displayOf(void* connection) { return static_cast<Display*>(connection); }
}  // namespace

X11Parent::X11Parent(const std::string& display) : connection(XOpenDisplay(display.c_str()))
{
    if (!connection)
        return;
    Display* d = displayOf(connection);
    window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 312, 192, 0, 0, 0);
    XStoreName(d, window, "vst3 test host");
    XMapWindow(d, window);
    // The server must have made the window before its id is used from another connection.
    XSync(d, False);
}

X11Parent::~X11Parent()
{
    if (!connection)
        return;
    if (window)
        XDestroyWindow(displayOf(connection), window);
    XCloseDisplay(displayOf(connection));
}

int X11Parent::childCount()
{
    Display* d = displayOf(connection);
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XSync(d, False);
    // A failed query gives -1, which keeps it apart from 0 for no children.
    if (!XQueryTree(d, window, &root, &parent, &children, &count))
        return -1;
    if (children)
        XFree(children);
    return static_cast<int>(count);
}

bool X11Parent::childSize(int& width, int& height)
{
    Display* d = displayOf(connection);
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XSync(d, False);
    if (!XQueryTree(d, window, &root, &parent, &children, &count) || count == 0) {
        if (children)
            XFree(children);
        return false;
    }
    // Stays zeroed if the query below fails, so the caller then gets 0 x 0 along with false.
    XWindowAttributes attributes{};
    const bool known = XGetWindowAttributes(d, children[0], &attributes);
    XFree(children);
    width = attributes.width;
    height = attributes.height;
    return known;
}

void X11Parent::resize(int width, int height)
{
    XResizeWindow(displayOf(connection), window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(displayOf(connection), False);
}

void X11Parent::drag(int x, int y, int dx, int dy, const std::function<void()>& between)
{
    Display* d = displayOf(connection);
    int rootX = 0, rootY = 0;
    Window child;
    // XTest moves the pointer in root coordinates, so the window's own position has to be added.
    XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(d, -1, rootX, rootY, CurrentTime);
    XSync(d, False);
    // Runs after each synced event, giving the caller a chance to let the editor handle it before
    // the next.
    between();
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    between();
    constexpr int kSteps = 8;
    for (int step = 1; step <= kSteps; ++step) {
        // Multiplying before dividing makes the last step land exactly on the target: a dy of -4
        // goes 0, -1, -1, -2 and so on to -4.
        XTestFakeMotionEvent(d, -1, rootX + dx * step / kSteps, rootY + dy * step / kSteps, CurrentTime);
        XSync(d, False);
        between();
    }
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    between();
}
