// The Win32 back end: a WS_CHILD window in the host's parent HWND, the pixel buffer shown
// with SetDIBitsToDevice, mouse input with capture while a button is held, and the kit's own
// pop-up list in a borderless top-most window that captures the mouse until it closes. The
// host's message loop calls our window procedure; processEvents also dispatches our own
// windows' pending messages for hosts that only call idle. Everything here runs on the UI
// thread: the host's thread that owns the parent window, which is the one that may create
// and use windows in it.
//
// One window class serves both kinds of window. It is registered with the module handle
// that the library entry records, once, when the first window opens, and unregistered when
// the library unloads (the static's destructor runs in the module's detach), so no class
// names a window procedure that has gone with the unloaded module.
#include "gui/platform/win32_module.h"  // first: it includes <windows.h> as the kit wants it

#include <windowsx.h>

#include <algorithm>

#include "gui/platform/platform_window.h"

namespace gui {
namespace {

constexpr wchar_t kClassName[] = L"VeltranaEditorWindow";

LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

class WindowClass {
public:
    WindowClass() : module(kitModule())
    {
        WNDCLASSEXW description{};
        description.cbSize = sizeof(description);
        description.lpfnWndProc = &windowProcedure;
        description.hInstance = module;
        description.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        description.hbrBackground = nullptr;  // every pixel is ours: no erasing, no flicker
        description.lpszClassName = kClassName;
        atom = RegisterClassExW(&description);
    }
    ~WindowClass()
    {
        if (atom != 0)
            UnregisterClassW(kClassName, module);
    }
    WindowClass(const WindowClass&) = delete;
    WindowClass& operator=(const WindowClass&) = delete;

    bool registered() const { return atom != 0; }
    HINSTANCE instance() const { return module; }

private:
    HINSTANCE module;
    ATOM atom = 0;
};

// UI thread: windows are only made there.
const WindowClass& windowClass()
{
    static WindowClass once;
    return once;
}

CButtonState modifiersAndButtons(WPARAM keys)
{
    CButtonState state = 0;
    if (keys & MK_LBUTTON)
        state |= kLButton;
    if (keys & MK_MBUTTON)
        state |= kMButton;
    if (keys & MK_RBUTTON)
        state |= kRButton;
    if (keys & MK_SHIFT)
        state |= kShift;
    if (keys & MK_CONTROL)
        state |= kControl;
    if (GetKeyState(VK_MENU) < 0)
        state |= kAlt;
    return state;
}

CButtonState buttonOf(UINT message)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        return kLButton;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        return kMButton;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        return kRButton;
    default:
        return 0;
    }
}

constexpr WPARAM kAnyButton = MK_LBUTTON | MK_MBUTTON | MK_RBUTTON;

// Functions of Windows 10 (1607 and later), looked up so that older systems still load us.
template <typename Function>
Function user32Function(const char* name)
{
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using SetThreadDpiAwarenessContextFunction = HANDLE(WINAPI*)(HANDLE);
constexpr UINT kDpiChanged = 0x02E0;             // WM_DPICHANGED: top-level windows
constexpr UINT kDpiChangedAfterParent = 0x02E3;  // WM_DPICHANGED_AFTERPARENT: child windows
constexpr double kBaseDpi = 96.0;

UINT windowDpi(HWND window)
{
    static const auto getDpiForWindow = user32Function<GetDpiForWindowFunction>("GetDpiForWindow");
    return getDpiForWindow && window ? getDpiForWindow(window) : 0;
}

// The windows made while one of these lives are aware of each monitor's DPI: our windows
// draw sharp at the monitor's scale whatever the host process declared, and the host's own
// windows keep the awareness they have (the process's setting is never touched). In a host
// that is not aware of DPI, Windows gives child windows the parent's awareness anyway.
class PerMonitorAwareWindows {
public:
    PerMonitorAwareWindows()
    {
        static const auto set = user32Function<SetThreadDpiAwarenessContextFunction>("SetThreadDpiAwarenessContext");
        setContext = set;
        if (setContext)
            previous = setContext(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));  // per monitor, v2
    }
    ~PerMonitorAwareWindows()
    {
        if (setContext && previous)
            setContext(previous);
    }
    PerMonitorAwareWindows(const PerMonitorAwareWindows&) = delete;
    PerMonitorAwareWindows& operator=(const PerMonitorAwareWindows&) = delete;

private:
    SetThreadDpiAwarenessContextFunction setContext = nullptr;
    HANDLE previous = nullptr;
};

// What both kinds of window share: the HWND, its handler and the painting.
class Win32Window : public PlatformWindow {
public:
    explicit Win32Window(PlatformEventHandler& h) : handler(h) {}
    ~Win32Window() override { destroy(); }

    void* nativeHandle() const override { return hwnd; }

    void present(const PixelBuffer& pixels, const CRect& area) override
    {
        if (hwnd == nullptr)
            return;
        CRect r = area.intersect(CRect(0, 0, pixels.width(), pixels.height()));
        if (r.isEmpty())
            return;
        // The paint DC inside WM_PAINT; otherwise (a control redrawn at idle) the window's.
        HDC dc = paintDC ? paintDC : GetDC(hwnd);
        // The rows of the area are handed over as a DIB of their own, top-down, so no
        // bottom-up source-origin rule is involved.
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = pixels.width();
        info.bmiHeader.biHeight = -r.height();
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;  // 0x00RRGGBB in memory order B, G, R, 0: the kit's Pixel
        info.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, r.left, r.top, DWORD(r.width()), DWORD(r.height()), r.left, 0, 0, UINT(r.height()),
                          pixels.row(r.top), &info, DIB_RGB_COLORS);
        if (!paintDC)
            ReleaseDC(hwnd, dc);
    }

    // Messages of this window; returns false to leave one to DefWindowProc.
    bool handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
    {
        switch (message) {
        case WM_ERASEBKGND:
            result = 1;
            return true;
        case WM_PAINT: {
            // Inside the paint the kit's expose handling calls present, which then draws on
            // the paint DC, so the update region is drawn and validated together.
            HWND window = hwnd;
            PAINTSTRUCT paint;
            paintDC = BeginPaint(window, &paint);
            PlatformEvent event;
            event.type = EventType::expose;
            event.area = CRect(paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right, paint.rcPaint.bottom);
            handler.onPlatformEvent(event);
            if (owner(window) == this)
                paintDC = nullptr;
            EndPaint(window, &paint);
            return true;
        }
        case WM_LBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_RBUTTONDOWN:
            pressed();
            send(EventType::buttonPress, lParam, modifiersAndButtons(wParam) | buttonOf(message));
            return true;
        case WM_LBUTTONUP:
        case WM_MBUTTONUP:
        case WM_RBUTTONUP: {
            // wParam no longer has the released button; the portable event names it.
            bool last = (wParam & kAnyButton) == 0;
            if (last)
                dragging = false;  // the capture we now drop is no cancellation
            HWND window = hwnd;
            bool alive = send(EventType::buttonRelease, lParam, modifiersAndButtons(wParam) | buttonOf(message));
            if (alive && last)
                released(window);
            return true;
        }
        case WM_MOUSEMOVE:
            send(EventType::motion, lParam, modifiersAndButtons(wParam));
            return true;
        case WM_SIZE: {
            // The host sized the window (larger than asked, perhaps): the frame paints all of it.
            PlatformEvent event;
            event.type = EventType::resize;
            event.area = CRect(0, 0, LOWORD(lParam), HIWORD(lParam));
            handler.onPlatformEvent(event);
            result = 0;
            return true;
        }
        case kDpiChanged:
        case kDpiChangedAfterParent: {
            // Moved to a monitor of another density: the owner rebuilds at the new scale.
            UINT dpi = message == kDpiChanged ? LOWORD(wParam) : windowDpi(hwnd);
            if (dpi != 0) {
                PlatformEvent event;
                event.type = EventType::scaleChange;
                event.scale = dpi / kBaseDpi;
                handler.onPlatformEvent(event);
            }
            result = 0;
            return true;
        }
        case WM_CANCELMODE:
        case WM_CAPTURECHANGED:
            // Someone else took the mouse (a dialog, another window): a drag or an open list
            // ends without a choice.
            if (dragging) {
                dragging = false;
                PlatformEvent event;
                event.type = EventType::cancel;
                handler.onPlatformEvent(event);
            }
            result = 0;
            return message == WM_CAPTURECHANGED;
        case WM_NCDESTROY:
            // The host may destroy its parent, and with it this window, before it closes
            // the editor: from here on the handle is gone.
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            hwnd = nullptr;
            return false;
        default:
            return false;
        }
    }

    static Win32Window* owner(HWND window)
    {
        return reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    }

    HWND hwnd = nullptr;

protected:
    // The window is made by the derived class, which then calls adopt.
    void adopt(HWND window)
    {
        hwnd = window;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    void destroy()
    {
        if (hwnd == nullptr)
            return;
        HWND window = hwnd;
        hwnd = nullptr;
        dragging = false;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);  // the messages of the destruction are not ours
        if (GetCapture() == window)
            ReleaseCapture();
        DestroyWindow(window);
    }
    virtual void pressed() = 0;
    virtual void released(HWND window) = 0;

    PlatformEventHandler& handler;
    bool dragging = false;  // we hold the capture on behalf of the kit

private:
    // Hands one pointer event to the kit; false when the handler destroyed this window.
    bool send(EventType type, LPARAM lParam, CButtonState buttons)
    {
        PlatformEvent event;
        event.type = type;
        event.where = CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));  // signed: outside during capture
        event.buttons = buttons;
        HWND window = hwnd;
        handler.onPlatformEvent(event);
        return owner(window) == this;
    }

    HDC paintDC = nullptr;
};

class Win32PopupWindow;

class Win32ChildWindow final : public Win32Window {
public:
    Win32ChildWindow(HWND window, PlatformEventHandler& h) : Win32Window(h) { adopt(window); }

    void processEvents() override;
    std::unique_ptr<PlatformWindow> createPopup(CPoint topLeft, int width, int height,
                                                PlatformEventHandler& popupHandler) override;

    Win32PopupWindow* popup = nullptr;  // the open list, if any; set and cleared by the list itself

private:
    void pressed() override
    {
        // Moves outside the window and the release still come to us during a drag.
        if (GetCapture() != hwnd)
            SetCapture(hwnd);
        dragging = true;
    }
    void released(HWND window) override
    {
        if (GetCapture() == window)
            ReleaseCapture();
    }
};

class Win32PopupWindow final : public Win32Window {
public:
    Win32PopupWindow(Win32ChildWindow& o, HWND window, PlatformEventHandler& h) : Win32Window(h), owner(o)
    {
        adopt(window);
        owner.popup = this;
        // The list holds the mouse until it closes: a click anywhere else in the host's
        // windows arrives here as a press outside the list.
        SetCapture(hwnd);
        dragging = true;
    }
    ~Win32PopupWindow() override
    {
        if (owner.popup == this)
            owner.popup = nullptr;
    }

    void processEvents() override { owner.processEvents(); }
    std::unique_ptr<PlatformWindow> createPopup(CPoint topLeft, int width, int height,
                                                PlatformEventHandler& h) override
    {
        return owner.createPopup(topLeft, width, height, h);
    }

private:
    void pressed() override { dragging = true; }
    void released(HWND window) override
    {
        // Still open after the release (nothing was chosen): keep holding the mouse.
        if (GetCapture() != window)
            SetCapture(window);
        dragging = true;
    }

    Win32ChildWindow& owner;
};

void Win32ChildWindow::processEvents()
{
    MSG message;
    while (hwnd && PeekMessageW(&message, hwnd, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
    while (popup && popup->hwnd && PeekMessageW(&message, popup->hwnd, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);  // may close the list, which clears `popup`
}

std::unique_ptr<PlatformWindow> Win32ChildWindow::createPopup(CPoint topLeft, int width, int height,
                                                              PlatformEventHandler& popupHandler)
{
    if (hwnd == nullptr)
        return nullptr;
    POINT at{topLeft.x, topLeft.y};
    ClientToScreen(hwnd, &at);
    // Keep the list on the monitor: above the control when there is no room below.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (GetMonitorInfoW(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& work = monitor.rcWork;
        at.x = std::max<LONG>(work.left, std::min<LONG>(at.x, work.right - width));
        if (at.y + height > work.bottom)
            at.y = std::max<LONG>(work.top, at.y - height);
    }
    // Owned by the host's top-level window, so it stays above it and goes with it.
    PerMonitorAwareWindows awareness;
    HWND list = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kClassName, L"", WS_POPUP,
                                at.x, at.y, width, height, GetAncestor(hwnd, GA_ROOT), nullptr,
                                windowClass().instance(), nullptr);
    if (list == nullptr)
        return nullptr;
    dragging = false;  // the list takes the capture from us: that ends no drag of ours
    auto popupWindow = std::make_unique<Win32PopupWindow>(*this, list, popupHandler);
    ShowWindow(list, SW_SHOWNOACTIVATE);
    return popupWindow;
}

LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (Win32Window* window = Win32Window::owner(hwnd)) {
        if (window->handle(message, wParam, lParam, result))
            return result;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

double desktopScale(void* parentHandle)
{
    auto parent = static_cast<HWND>(parentHandle);
    UINT dpi = parent && IsWindow(parent) ? windowDpi(parent) : 0;
    if (dpi == 0) {
        HDC screen = GetDC(nullptr);
        dpi = screen ? UINT(GetDeviceCaps(screen, LOGPIXELSX)) : 0;
        if (screen)
            ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? dpi / kBaseDpi : 1.0;
}

std::unique_ptr<PlatformWindow> createNativeChildWindow(void* parentHandle, int width, int height,
                                                        PlatformEventHandler& handler)
{
    auto parent = static_cast<HWND>(parentHandle);
    if (!IsWindow(parent) || !windowClass().registered())
        return nullptr;
    PerMonitorAwareWindows awareness;
    HWND window = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width, height,
                                  parent, nullptr, windowClass().instance(), nullptr);
    if (window == nullptr)
        return nullptr;
    auto child = std::make_unique<Win32ChildWindow>(window, handler);
    InvalidateRect(window, nullptr, FALSE);  // the first WM_PAINT shows the whole frame
    return child;
}

}  // namespace gui
