// The host's editor window on X11: a plain top-level window on our own display connection,
// gestures through the XTest extension (real pointer and key events, which reach the
// plug-in's own connection as they would from a person), pixels through XGetImage.
#include "host/editor_window/editor_window.h"

#include "host/support/host_error.h"
#include "host/support/program_name.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>

namespace {

// Time for the server to pass events on to the plug-in's connection between steps.
constexpr auto kStepPause = std::chrono::milliseconds(4);

// Counts the zero bits below a mask's lowest set bit, so 0xFF00 gives 8. A zero mask ends the loop
// at once and gives 0.
int shiftOf(unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1ul) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Scales one colour field of a pixel to 0..255, whatever its width. With mask 0xF800 the maximum
// is 31, so a field of 16 becomes 16 * 255 / 31 = 131 and a full field of 31 becomes 255.
std::uint8_t channel(unsigned long pixel, unsigned long mask)
{
    // Without this a zero mask would make the maximum below 0 and the division would fail.
    if (mask == 0)
        return 0;
    const unsigned long value = (pixel & mask) >> shiftOf(mask);
    const unsigned long maximum = mask >> shiftOf(mask);
    return static_cast<std::uint8_t>(value * 255ul / maximum);
}

// Xlib's default handler ends the program on any protocol error; a host's keeps going, and
// so must ours, or a plug-in's harmless failed request is reported as our crash. The first
// few are told on standard error.
int reportXError(Display* display, XErrorEvent* error)
{
    // Atomic because the handler is shared by the whole process, and connections used on different
    // threads can report errors at the same time.
    static std::atomic<int> reported{0};
    if (reported.fetch_add(1) < 5) {
        char text[256] = "";
        XGetErrorText(display, error->error_code, text, sizeof text);
        std::fprintf(stderr, "%s: X error %s (request %d.%d), ignored as a desktop host does\n", std::string(programName()).c_str(), text,
                     error->request_code, error->minor_code);
    }
    // Xlib ignores the value; what matters is that the handler returns, which lets the program go
    // on.
    return 0;
}

// What a desktop's window manager and toolkits have interned by the time a host starts.
constexpr const char* kDesktopAtoms[] = {
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_STATE", "WM_CHANGE_STATE", "WM_CLIENT_LEADER",
    "UTF8_STRING", "CLIPBOARD", "TARGETS", "PRIMARY", "_MOTIF_WM_HINTS", "_XEMBED", "_XEMBED_INFO",
    "_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK", "_NET_ACTIVE_WINDOW", "_NET_CLIENT_LIST", "_NET_WORKAREA",
    "_NET_FRAME_EXTENTS", "_NET_WM_NAME", "_NET_WM_ICON_NAME", "_NET_WM_ICON", "_NET_WM_PID", "_NET_WM_PING",
    "_NET_WM_USER_TIME", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_MODAL", "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_OPACITY",
    "_NET_WM_BYPASS_COMPOSITOR", "_NET_WM_SYNC_REQUEST", "_NET_WM_SYNC_REQUEST_COUNTER", "XdndAware",
    "XdndEnter", "XdndLeave", "XdndPosition", "XdndStatus", "XdndDrop", "XdndFinished", "XdndSelection",
    "XdndTypeList", "XdndActionCopy", "XdndActionPrivate"};

// Owns one display connection and one window on it. The constructor returns only once the window
// is mapped, so the other methods can take a visible window for granted. The caller has to call
// pumpEvents regularly, since that is where a request to close is noticed.
class X11EditorWindow final : public EditorWindow {
public:
    X11EditorWindow(int width, int height, const std::string& title) : windowWidth(width), windowHeight(height)
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            const char* name = std::getenv("DISPLAY");
            throw HostError(kExitUnavailable, std::string("cannot open the X display ") +
                                                  (name ? "'" + std::string(name) + "'" : "(DISPLAY is not set)"));
        }
        const int screen = DefaultScreen(display);
        window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), 0, BlackPixel(display, screen),
                                     BlackPixel(display, screen));
        XStoreName(display, window, title.c_str());
        // By joining the WM_DELETE_WINDOW protocol we get a message when the user closes the
        // window. Without it a window manager may cut the whole connection instead.
        deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(display, window, &deleteAtom, 1);
        // The size limits are set before mapping, so that the window manager finds them when it
        // first places the window.
        fixSize(width, height);
        // Events have to be selected before the window is mapped; otherwise the MapNotify that
        // waitForMap looks for might never be sent to us.
        XSelectInput(display, window, StructureNotifyMask | ExposureMask);
        XMapWindow(display, window);
        waitForMap();
    }

    ~X11EditorWindow() override
    {
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }

    // The handle is the X window id itself carried in a pointer-sized value. It points at nothing
    // and must not be dereferenced.
    void* parentHandle() const override { return reinterpret_cast<void*>(window); }

    // Sizes that are not positive are ignored, since X rejects a zero width or height, and so is
    // the current size.
    void resize(int width, int height) override
    {
        if (width <= 0 || height <= 0 || (width == windowWidth && height == windowHeight))
            return;
        windowWidth = width;
        windowHeight = height;
        // The limits move first: the old ones still pin the window to its former size, and a
        // window manager may hold the resize to them.
        fixSize(width, height);
        XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        // Waits until the server has handled the resize. False keeps the events that arrived
        // meanwhile in the queue for pumpEvents.
        XSync(display, False);
    }

    // Empties the queue without blocking and returns false once the window should close. That
    // answer is lasting, because closeRequested is not reset: later calls return false too.
    bool pumpEvents() override
    {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // For a window manager's protocol message the first data word holds the atom of the
            // protocol meant.
            if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == deleteAtom)
                closeRequested = true;
            else if (event.type == DestroyNotify && event.xdestroywindow.window == window)
                closeRequested = true;
        }
        return !closeRequested;
    }

    // Plays one gesture at (x, y) in window coordinates: move, modifiers down, button 1 down, the
    // drag if there is one, button up, modifiers up. A gesture that is not a drag is thus a click
    // on the spot.
    void perform(const Gesture& gesture, const std::function<void()>& idle) override
    {
        int eventBase, errorBase, major, minor;
        if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor))
            throw HostError(kExitUnavailable, "the X server has no XTest extension, so gestures cannot be performed");
        // Runs after each change of input. The sync makes the server process the fake event, the
        // pause gives it time to reach the plug-in's connection, and idle then lets the caller's
        // side handle it before the next event follows.
        auto step = [&] {
            XSync(display, False);
            std::this_thread::sleep_for(kStepPause);
            idle();
        };
        // XTest moves the pointer in root coordinates, and a window manager may have moved or
        // framed the window, so its place is asked for at each gesture.
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), gesture.x, gesture.y, &rootX, &rootY,
                              &child);
        const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
        const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
        // Screen -1 means the screen the pointer is on already.
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        step();
        if (gesture.shift)
            XTestFakeKeyEvent(display, shift, True, CurrentTime);
        if (gesture.control)
            XTestFakeKeyEvent(display, control, True, CurrentTime);
        // The modifiers get a step of their own, so that the plug-in knows of them before the
        // button goes down.
        step();
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        step();
        if (gesture.kind == Gesture::Kind::Drag) {
            // Small steps, as a hand moves, so the plug-in sees a drag rather than a jump.
            const int steps = std::max(8, std::max(std::abs(gesture.dx), std::abs(gesture.dy)) / 4);
            // Multiplying before dividing spreads the rounding and lands the last step exactly on
            // the target. A dx of 100 takes 25 steps of 4 pixels; a dx of 10 takes the minimum of
            // 8 and visits 1, 2, 3, 5, 6, 7, 8 and 10.
            for (int i = 1; i <= steps; ++i) {
                XTestFakeMotionEvent(display, -1, rootX + gesture.dx * i / steps, rootY + gesture.dy * i / steps,
                                     CurrentTime);
                step();
            }
        }
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        step();
        // Modifiers are released after the button and in reverse order, so the plug-in still sees
        // them held at the button release.
        if (gesture.control)
            XTestFakeKeyEvent(display, control, False, CurrentTime);
        if (gesture.shift)
            XTestFakeKeyEvent(display, shift, False, CurrentTime);
        step();
    }

    // Returns the window at the size last asked for, three bytes per pixel in red, green, blue
    // order. Failing to read the window itself throws, while a pop-up that cannot be read is
    // merely left out.
    RgbImage capture() override
    {
        XSync(display, False);
        RgbImage image;
        image.width = windowWidth;
        image.height = windowHeight;
        image.pixels.assign(static_cast<std::size_t>(windowWidth * windowHeight * 3), 0);
        if (!copyWindow(window, 0, 0, windowWidth, windowHeight, 0, 0, image))
            throw HostError(kExitUnavailable, "cannot read the editor window's pixels");
        addPopups(image);
        return image;
    }

private:
    // Copies a rectangle of `source` (its own coordinates) into `image` at (toX, toY).
    bool copyWindow(Window source, int x, int y, int width, int height, int toX, int toY, RgbImage& image)
    {
        // The rectangle must lie inside both the source and the image, as nothing below checks the
        // bounds; addPopups clips before it calls.
        XImage* shot = XGetImage(display, source, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                 AllPlanes, ZPixmap);
        if (shot == nullptr)
            return false;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column) {
                const unsigned long pixel = XGetPixel(shot, column, row);
                // Rows follow each other without padding. In an image 400 wide, the first pixel
                // copied to (10, 2) starts at byte (2 * 400 + 10) * 3 = 2430.
                std::uint8_t* out =
                    &image.pixels[static_cast<std::size_t>(((toY + row) * image.width + toX + column) * 3)];
                out[0] = channel(pixel, shot->red_mask);
                out[1] = channel(pixel, shot->green_mask);
                out[2] = channel(pixel, shot->blue_mask);
            }
        XDestroyImage(shot);
        return true;
    }

    // Pop-up menus are top-level override-redirect windows of the plug-in's own, not part of
    // our window; what a person sees includes the ones that lie over it, so copy them in.
    void addPopups(RgbImage& image)
    {
        const Window root = DefaultRootWindow(display);
        Window topLevel = window;
        // Climbs from our window to its ancestor directly below the root. A window manager usually
        // puts a window inside a frame, and only the frame appears among the root's children;
        // without one the loop stops on its first pass.
        for (;;) {
            Window rootReturn, parent, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, topLevel, &rootReturn, &parent, &children, &count))
                return;
            // Only the parent is wanted, but Xlib allocates the list of children for the caller to
            // free.
            if (children != nullptr)
                XFree(children);
            if (parent == root || parent == 0)
                break;
            topLevel = parent;
        }
        int originX = 0, originY = 0;
        Window child;
        XTranslateCoordinates(display, window, root, 0, 0, &originX, &originY, &child);
        Window rootReturn, parent, *stack = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, root, &rootReturn, &parent, &stack, &count))
            return;
        bool above = false;  // children come bottom first: only windows above ours can cover it
        for (unsigned i = 0; i < count; ++i) {
            if (stack[i] == topLevel) {
                above = true;
                continue;
            }
            // A window can vanish between the tree query and this call, so a failed query just
            // skips it.
            XWindowAttributes attributes;
            if (!above || !XGetWindowAttributes(display, stack[i], &attributes) ||
                attributes.map_state != IsViewable || !attributes.override_redirect)
                continue;
            // Intersects the pop-up with our window in root coordinates. With ours at (100, 100)
            // sized 400 by 300 and a pop-up at (450, 150) sized 200 by 80, the overlap is 450..500
            // by 150..230, so 50 by 80 pixels go to (350, 50) in the image. Copying in stacking
            // order lets the topmost pop-up win.
            const int left = std::max(attributes.x, originX);
            const int top = std::max(attributes.y, originY);
            const int right = std::min(attributes.x + attributes.width, originX + windowWidth);
            const int bottom = std::min(attributes.y + attributes.height, originY + windowHeight);
            if (right > left && bottom > top)
                copyWindow(stack[i], left - attributes.x, top - attributes.y, right - left, bottom - top,
                           left - originX, top - originY, image);
        }
        XFree(stack);
    }

    // Equal minimum and maximum sizes tell the window manager that the user may not resize the
    // window.
    void fixSize(int width, int height)
    {
        XSizeHints hints{};
        hints.flags = PMinSize | PMaxSize;
        hints.min_width = hints.max_width = width;
        hints.min_height = hints.max_height = height;
        XSetWMNormalHints(display, window, &hints);
    }

    void waitForMap()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        XEvent event;
        while (std::chrono::steady_clock::now() < deadline) {
            // Takes only our MapNotify and leaves other events queued. When there is none it also
            // flushes the output buffer, which is what sends the map request off.
            if (XCheckTypedWindowEvent(display, window, MapNotify, &event))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        throw HostError(kExitUnavailable, "the X server did not show the editor window");
    }

    Display* display = nullptr;
    Window window = 0;
    Atom deleteAtom = 0;
    // The size last asked for, not one read back from the server; capture and the clipping of
    // pop-ups rely on it.
    int windowWidth;
    int windowHeight;
    bool closeRequested = false;
};

}  // namespace

// Installs the error handler on every call but opens the connection only once. Without a display
// it returns quietly and leaves the complaint to the code that needs one.
void EditorWindow::prepareDesktop()
{
    static Display* kept = nullptr;  // never closed: the atoms live as long as the server keeps a client
    XSetErrorHandler(&reportXError);
    if (kept != nullptr)
        return;
    kept = XOpenDisplay(nullptr);
    if (kept == nullptr)
        return;
    Atom atoms[std::size(kDesktopAtoms)];
    // False creates the atoms that are missing. A client that looks a name up only if it exists
    // gets None until somebody has interned it.
    XInternAtoms(kept, const_cast<char**>(kDesktopAtoms), static_cast<int>(std::size(kDesktopAtoms)), False, atoms);
    XSync(kept, False);
}

namespace {

// The display's resources as they were before announceScale, put back at exit.
struct SavedResources {
    bool saved = false;
    // Tells a missing property from an empty one, so that the exit handler deletes the property
    // where there was none before.
    bool existed = false;
    std::string text;
};

// The static is built on first use. announceScale calls this before it registers the exit handler,
// so the handler runs before the static is destroyed.
SavedResources& savedResources()
{
    static SavedResources saved;
    return saved;
}

// Replaces the whole property, or deletes it when text is null.
void setRootResources(Display* display, const std::string* text)
{
    const Atom property = XInternAtom(display, "RESOURCE_MANAGER", False);
    const Window root = RootWindow(display, 0);  // Xlib reads the resources of screen 0's root
    if (text == nullptr)
        XDeleteProperty(display, root, property);
    else
        XChangeProperty(display, root, property, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text->data()), static_cast<int>(text->size()));
    XSync(display, False);
}

// Runs at exit on a connection of its own, as announceScale has closed the one it used. If the
// display is gone by then, nothing is put back.
extern "C" void restoreResources()
{
    const SavedResources& saved = savedResources();
    if (!saved.saved)
        return;
    if (Display* display = XOpenDisplay(nullptr)) {
        setRootResources(display, saved.existed ? &saved.text : nullptr);
        XCloseDisplay(display);
    }
}

// The resource lines without any Xft.dpi one, then ours.
std::string withDpi(const std::string& resources, int dpi)
{
    std::string out;
    std::size_t start = 0;
    while (start < resources.size()) {
        std::size_t end = resources.find('\n', start);
        // The last line may lack its newline; it then runs to the end of the text.
        if (end == std::string::npos)
            end = resources.size();
        const std::string line = resources.substr(start, end - start);
        if (line.rfind("Xft.dpi:", 0) != 0 && !line.empty())
            out += line + "\n";
        start = end + 1;
    }
    return out + "Xft.dpi:\t" + std::to_string(dpi) + "\n";
}

}  // namespace

// Publishes the scale as Xft.dpi for programs that read the resources. Xlib fetches them when a
// display is opened, so connections opened earlier keep the old string.
void EditorWindow::announceScale(double factor)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        throw HostError(kExitUnavailable, "cannot open the X display to tell it the scale");
    SavedResources& saved = savedResources();
    // Only the first call saves the resources, so a second one neither takes our own value for the
    // original nor registers the handler twice. The string belongs to the connection and is copied
    // before that closes.
    if (!saved.saved) {
        const char* now = XResourceManagerString(display);
        saved.existed = now != nullptr;
        saved.text = now ? now : "";
        saved.saved = true;
        std::atexit(restoreResources);
    }
    // A scale of 1 is 96 dpi, so 1.5 gives 144, and 1.1 gives 105.6, rounded to 106. Starting from
    // the saved text keeps repeated calls from piling up.
    const std::string text = withDpi(saved.text, static_cast<int>(factor * 96.0 + 0.5));
    setRootResources(display, &text);
    XCloseDisplay(display);
    // GTK takes a scale of its own from this variable, which would compete with the one just
    // announced.
    unsetenv("GDK_SCALE");
}

std::unique_ptr<EditorWindow> EditorWindow::create(int width, int height, const std::string& title)
{
    return std::make_unique<X11EditorWindow>(width, height, title);
}
