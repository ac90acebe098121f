// The X11 back end: a child window of the host's parent on a Display connection of our own
// (a host's Display is not ours to use from the UI thread it happens to call us on), the
// pixel buffer shown with XPutImage, pop-up lists as override-redirect windows that grab
// the pointer. Events are taken in processEvents, which the frame calls from idle.
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "gui/platform/platform_window.h"

namespace gui {
namespace {

// Xlib reports protocol errors through one process-wide handler whose default exits the
// process. A host may destroy its parent window before closing the editor, so requests on
// our connections can fail; those errors are counted and dropped, every other display's
// go to whoever handled them before. The handler is removed with our last connection so
// that no pointer into an unloaded plug-in stays behind.
class ErrorGuard {
public:
    static void add(Display* display)
    {
        std::lock_guard<std::mutex> lock(mutex());
        if (displays().empty())
            previous() = XSetErrorHandler(&handle);
        displays().push_back({display, 0});
    }
    static void remove(Display* display)
    {
        std::lock_guard<std::mutex> lock(mutex());
        auto& list = displays();
        list.erase(std::remove_if(list.begin(), list.end(), [&](const Entry& e) { return e.display == display; }),
                   list.end());
        if (list.empty()) {
            XErrorHandler current = XSetErrorHandler(previous());
            if (current != &handle)
                XSetErrorHandler(current);  // someone installed theirs after us: keep it
        }
    }
    // Errors the server sent for this connection so far (call after XSync).
    static int count(Display* display)
    {
        std::lock_guard<std::mutex> lock(mutex());
        for (const Entry& e : displays())
            if (e.display == display)
                return e.errors;
        return 0;
    }

private:
    struct Entry {
        Display* display;
        int errors;
    };
    static int handle(Display* display, XErrorEvent* event)
    {
        XErrorHandler next = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex());
            for (Entry& e : displays())
                if (e.display == display) {
                    ++e.errors;
                    return 0;
                }
            next = previous();
        }
        return next ? next(display, event) : 0;
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<Entry>& displays()
    {
        static std::vector<Entry> list;
        return list;
    }
    static XErrorHandler& previous()
    {
        static XErrorHandler h = nullptr;
        return h;
    }
};

// Turns the kit's pixels into the window's visual and puts them on the window.
class Surface {
public:
    Surface(Display* d, Drawable target, Visual* visual, int depth, int width, int height)
        : display(d), drawable(target)
    {
        image = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0, nullptr, unsigned(width),
                             unsigned(height), 32, 0);
        if (image) {
            image->data = static_cast<char*>(std::calloc(std::size_t(image->bytes_per_line), std::size_t(height)));
            bool littleEndian = std::endian::native == std::endian::little;
            direct = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
                     image->blue_mask == 0xFF && (image->byte_order == LSBFirst) == littleEndian;
        }
        gc = XCreateGC(display, drawable, 0, nullptr);
    }
    ~Surface()
    {
        XFreeGC(display, gc);
        if (image)
            XDestroyImage(image);  // frees the pixel memory too
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    void upload(const PixelBuffer& pixels, const CRect& area)
    {
        if (!image || !image->data)
            return;
        CRect r = area.intersect(CRect(0, 0, std::min(image->width, pixels.width()),
                                       std::min(image->height, pixels.height())));
        if (r.isEmpty())
            return;
        for (int y = r.top; y < r.bottom; ++y) {
            const Pixel* src = pixels.row(y);
            if (direct) {
                std::memcpy(image->data + std::size_t(y) * std::size_t(image->bytes_per_line) + std::size_t(r.left) * 4,
                            src + r.left, std::size_t(r.width()) * 4);
            } else {
                for (int x = r.left; x < r.right; ++x)
                    XPutPixel(image, x, y, convert(src[x]));
            }
        }
        XPutImage(display, drawable, gc, image, r.left, r.top, r.left, r.top, unsigned(r.width()),
                  unsigned(r.height()));
        XFlush(display);
    }

private:
    static unsigned long channel(unsigned value, unsigned long mask)
    {
        if (mask == 0)
            return 0;
        int shift = std::countr_zero(mask);
        int bits = std::popcount(mask);
        unsigned long v = bits >= 8 ? (unsigned long)value << (bits - 8) : value >> (8 - bits);
        return (v << shift) & mask;
    }
    unsigned long convert(Pixel p) const
    {
        return channel((p >> 16) & 0xFF, image->red_mask) | channel((p >> 8) & 0xFF, image->green_mask) |
               channel(p & 0xFF, image->blue_mask);
    }

    Display* display;
    Drawable drawable;
    XImage* image = nullptr;
    GC gc;
    bool direct = false;
};

CButtonState fromState(unsigned state)
{
    CButtonState b = 0;
    if (state & Button1Mask)
        b |= kLButton;
    if (state & Button2Mask)
        b |= kMButton;
    if (state & Button3Mask)
        b |= kRButton;
    if (state & ShiftMask)
        b |= kShift;
    if (state & ControlMask)
        b |= kControl;
    if (state & Mod1Mask)
        b |= kAlt;
    return b;
}

CButtonState fromButton(unsigned button)
{
    switch (button) {
    case Button1:
        return kLButton;
    case Button2:
        return kMButton;
    case Button3:
        return kRButton;
    default:
        return 0;  // wheel steps and extra buttons
    }
}

// The portable form of a native event, false for events the kit does not take.
bool translate(const XEvent& native, PlatformEvent& event)
{
    switch (native.type) {
    case Expose:
        event.type = EventType::expose;
        event.area = CRect(native.xexpose.x, native.xexpose.y, native.xexpose.x + native.xexpose.width,
                           native.xexpose.y + native.xexpose.height);
        return true;
    case ButtonPress:
    case ButtonRelease: {
        CButtonState button = fromButton(native.xbutton.button);
        if (button == 0)
            return false;
        event.type = native.type == ButtonPress ? EventType::buttonPress : EventType::buttonRelease;
        event.where = CPoint(native.xbutton.x, native.xbutton.y);
        event.buttons = fromState(native.xbutton.state) | button;
        return true;
    }
    case MotionNotify:
        event.type = EventType::motion;
        event.where = CPoint(native.xmotion.x, native.xmotion.y);
        event.buttons = fromState(native.xmotion.state);
        return true;
    case KeyPress: {
        XKeyEvent key = native.xkey;
        if (XLookupKeysym(&key, 0) != XK_Escape)
            return false;
        event.type = EventType::cancel;
        return true;
    }
    default:
        return false;
    }
}

class X11PopupWindow;

class X11ChildWindow final : public PlatformWindow {
public:
    X11ChildWindow(Display* d, Window w, Visual* v, int depth, int width, int height, PlatformEventHandler& h)
        : display(d), window(w), surface(std::make_unique<Surface>(d, w, v, depth, width, height)), handler(h),
          visual(v), windowDepth(depth), shownWidth(width), shownHeight(height)
    {
    }
    ~X11ChildWindow() override;

    void present(const PixelBuffer& pixels, const CRect& area) override { surface->upload(pixels, area); }
    void processEvents() override;
    int eventDescriptor() const override { return ConnectionNumber(display); }
    void* nativeHandle() const override { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window)); }
    std::unique_ptr<PlatformWindow> createPopup(CPoint topLeft, int width, int height,
                                                PlatformEventHandler& handler) override;

    Display* const display;
    const Window window;
    std::vector<X11PopupWindow*> popups;

private:
    // The host (or its toolkit) gave the window another size: the surface follows it, and the
    // frame is told so that it paints all of it.
    void resized(int width, int height);

    std::unique_ptr<Surface> surface;  // released before the connection it uses
    PlatformEventHandler& handler;
    Visual* visual;
    int windowDepth;
    int shownWidth, shownHeight;
};

class X11PopupWindow final : public PlatformWindow {
public:
    X11PopupWindow(X11ChildWindow& o, Window w, int width, int height, PlatformEventHandler& h)
        : owner(o), window(w),
          surface(o.display, w, DefaultVisual(o.display, DefaultScreen(o.display)),
                  DefaultDepth(o.display, DefaultScreen(o.display)), width, height),
          handler(h)
    {
        owner.popups.push_back(this);
    }
    ~X11PopupWindow() override
    {
        auto& list = owner.popups;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        XUngrabPointer(owner.display, CurrentTime);
        XUngrabKeyboard(owner.display, CurrentTime);
        XDestroyWindow(owner.display, window);
        XFlush(owner.display);
    }

    void present(const PixelBuffer& pixels, const CRect& area) override { surface.upload(pixels, area); }
    void processEvents() override { owner.processEvents(); }
    int eventDescriptor() const override { return owner.eventDescriptor(); }
    std::unique_ptr<PlatformWindow> createPopup(CPoint topLeft, int width, int height,
                                                PlatformEventHandler& h) override
    {
        return owner.createPopup(topLeft, width, height, h);
    }

    X11ChildWindow& owner;
    const Window window;
    Surface surface;
    PlatformEventHandler& handler;
};

X11ChildWindow::~X11ChildWindow()
{
    // Pop-ups belong to the frame and go first; this only guards against a stray one.
    for (X11PopupWindow* popup : popups)
        XDestroyWindow(display, popup->window);
    popups.clear();
    surface.reset();
    XDestroyWindow(display, window);  // fails quietly if the host destroyed its parent first
    XSync(display, False);
    ErrorGuard::remove(display);
    XCloseDisplay(display);
}

void X11ChildWindow::processEvents()
{
    while (XPending(display) > 0) {
        XEvent native;
        XNextEvent(display, &native);
        if (native.type == ConfigureNotify && native.xconfigure.window == window) {
            resized(native.xconfigure.width, native.xconfigure.height);
            continue;
        }
        PlatformEvent event;
        if (!translate(native, event))
            continue;
        if (native.xany.window == window) {
            handler.onPlatformEvent(event);
            continue;
        }
        for (X11PopupWindow* popup : popups) {
            if (popup->window == native.xany.window) {
                popup->handler.onPlatformEvent(event);  // may destroy the pop-up
                break;
            }
        }
    }
}

void X11ChildWindow::resized(int width, int height)
{
    if (width == shownWidth && height == shownHeight)
        return;
    shownWidth = width;
    shownHeight = height;
    surface = std::make_unique<Surface>(display, window, visual, windowDepth, std::max(width, 1),
                                        std::max(height, 1));
    PlatformEvent event;
    event.type = EventType::resize;
    event.area = CRect(0, 0, width, height);
    handler.onPlatformEvent(event);
}

std::unique_ptr<PlatformWindow> X11ChildWindow::createPopup(CPoint topLeft, int width, int height,
                                                            PlatformEventHandler& h)
{
    int screen = DefaultScreen(display);
    Window root = RootWindow(display, screen);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, root, topLeft.x, topLeft.y, &x, &y, &child);
    // Keep the list on the screen: above the control when there is no room below.
    int screenWidth = DisplayWidth(display, screen), screenHeight = DisplayHeight(display, screen);
    x = std::max(0, std::min(x, screenWidth - width));
    if (y + height > screenHeight)
        y = std::max(0, y - height);

    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.save_under = True;
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;
    Window popup = XCreateWindow(display, root, x, y, unsigned(width), unsigned(height), 0, CopyFromParent,
                                 InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWSaveUnder | CWBackPixmap | CWEventMask, &attributes);
    XMapRaised(display, popup);
    // Requests run in order, so the window is viewable when the grabs are made; with
    // owner_events false every pointer event comes to the list, in its coordinates.
    XGrabPointer(display, popup, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                 GrabModeAsync, None, None, CurrentTime);
    XGrabKeyboard(display, popup, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XFlush(display);
    return std::make_unique<X11PopupWindow>(*this, popup, width, height, h);
}

// A positive, sane scale from text, or 0.
double scaleFrom(const char* text, double unit)
{
    if (text == nullptr)
        return 0.0;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    return end != text && value > 0.0 && value <= 64.0 * unit ? value / unit : 0.0;
}

}  // namespace

// GDK_SCALE is the user's explicit choice for the programs they start (whole numbers, as
// GTK reads it); Xft.dpi is the desktop's setting for every program on the display (GNOME
// and KDE write 192 at 200 %).
double desktopScale(void*)
{
    if (double chosen = scaleFrom(std::getenv("GDK_SCALE"), 1.0); chosen > 0.0)
        return chosen;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 1.0;
    double scale = 0.0;
    if (const char* resources = XResourceManagerString(display)) {
        XrmInitialize();
        if (XrmDatabase database = XrmGetStringDatabase(resources)) {
            char* type = nullptr;
            XrmValue value{};
            if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
                scale = scaleFrom(value.addr, 96.0);
            XrmDestroyDatabase(database);
        }
    }
    XCloseDisplay(display);
    return scale > 0.0 ? scale : 1.0;
}

std::unique_ptr<PlatformWindow> createNativeChildWindow(void* parentHandle, int width, int height,
                                                        PlatformEventHandler& handler)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return nullptr;
    ErrorGuard::add(display);
    auto parent = static_cast<Window>(reinterpret_cast<std::uintptr_t>(parentHandle));

    // The child takes the parent's visual and depth, which the host chose.
    XWindowAttributes parentAttributes{};
    Status known = XGetWindowAttributes(display, parent, &parentAttributes);
    XSync(display, False);
    if (!known || ErrorGuard::count(display) > 0) {
        ErrorGuard::remove(display);
        XCloseDisplay(display);
        return nullptr;
    }
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;  // no clearing before each expose: no flicker
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask;
    Window window = XCreateWindow(display, parent, 0, 0, unsigned(width), unsigned(height), 0,
                                  parentAttributes.depth, InputOutput, parentAttributes.visual,
                                  CWBackPixmap | CWEventMask, &attributes);
    XMapWindow(display, window);
    XSync(display, False);
    if (ErrorGuard::count(display) > 0) {
        ErrorGuard::remove(display);
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<X11ChildWindow>(display, window, parentAttributes.visual, parentAttributes.depth, width,
                                            height, handler);
}

}  // namespace gui
