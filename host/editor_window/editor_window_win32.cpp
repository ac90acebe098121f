// The host's editor window on Windows: a plain top-level window whose client area is the
// editor's parent HWND, gestures as the mouse messages Windows would send (routed as the
// system routes them: to the window holding the capture, else to the window under the
// point, with the buttons and Shift/Control in wParam), and pixels read back from the screen
// over the client area.
//
// Messages are posted rather than input synthesised with SendInput because under Wine the
// X server's own pointer events, which carry no Shift or Control, overwrite the key state
// of synthesised moves; posted messages are what a person's input becomes on Windows.
#include "host/editor_window/editor_window.h"

#include "host/support/host_error.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr wchar_t kClassName[] = L"Vst2HostEditorParent";
// Time for the input to pass through the system's queue between steps.
constexpr DWORD kStepPauseMs = 4;

LRESULT CALLBACK parentProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        // The user closed the window: pumpEvents reports it, the session closes the editor
        // first and then destroys the window.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 1);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void registerClassOnce()
{
    static const ATOM atom = [] {
        WNDCLASSEXW description{};
        description.cbSize = sizeof(description);
        description.lpfnWndProc = &parentProcedure;
        description.hInstance = GetModuleHandleW(nullptr);
        description.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        description.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        description.lpszClassName = kClassName;
        return RegisterClassExW(&description);
    }();
    if (atom == 0)
        throw HostError(kExitUnavailable, "cannot register the editor window's class");
}

std::wstring widen(const std::string& text)
{
    std::wstring wide(text.size() + 1, L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), int(wide.size()));
    wide.resize(length > 0 ? std::size_t(length - 1) : 0);
    return wide;
}

class Win32EditorWindow final : public EditorWindow {
public:
    Win32EditorWindow(int width, int height, const std::string& title)
    {
        registerClassOnce();
        RECT outer{0, 0, width, height};
        AdjustWindowRectEx(&outer, kStyle, FALSE, 0);
        // WS_CLIPCHILDREN: our own background painting never covers the editor.
        window = CreateWindowExW(0, kClassName, widen(title).c_str(), kStyle | WS_CLIPCHILDREN, 0, 0,
                                 outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        if (window == nullptr)
            throw HostError(kExitUnavailable, "cannot create the editor window (is there a display?)");
        clientWidth = width;
        clientHeight = height;
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
        SetForegroundWindow(window);
        pumpEvents();
    }

    ~Win32EditorWindow() override
    {
        DestroyWindow(window);
        pumpEvents();
    }

    void* parentHandle() const override { return window; }

    void resize(int width, int height) override
    {
        if (width <= 0 || height <= 0 || (width == clientWidth && height == clientHeight))
            return;
        RECT outer{0, 0, width, height};
        AdjustWindowRectEx(&outer, kStyle, FALSE, 0);
        SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        clientWidth = width;
        clientHeight = height;
    }

    bool pumpEvents() override
    {
        // Every message of this thread: ours and the plug-in's child windows alike, as a
        // host's message loop does.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        return GetWindowLongPtrW(window, GWLP_USERDATA) == 0;
    }

    void perform(const Gesture& gesture, const std::function<void()>& idle) override
    {
        auto step = [&] {
            pumpEvents();
            Sleep(kStepPauseMs);
            pumpEvents();
            idle();
        };
        POINT start{gesture.x, gesture.y};
        ClientToScreen(window, &start);
        WPARAM keys = (gesture.shift ? MK_SHIFT : 0) | (gesture.control ? MK_CONTROL : 0);
        post(WM_MOUSEMOVE, start, keys);
        step();
        keys |= MK_LBUTTON;
        post(WM_LBUTTONDOWN, start, keys);
        step();
        POINT at = start;
        if (gesture.kind == Gesture::Kind::Drag) {
            // Small steps, as a hand moves, so the plug-in sees a drag rather than a jump.
            const int steps = std::max(8, std::max(std::abs(gesture.dx), std::abs(gesture.dy)) / 4);
            for (int i = 1; i <= steps; ++i) {
                at = POINT{start.x + gesture.dx * i / steps, start.y + gesture.dy * i / steps};
                post(WM_MOUSEMOVE, at, keys);
                step();
            }
        }
        keys &= ~WPARAM(MK_LBUTTON);
        post(WM_LBUTTONUP, at, keys);
        step();
    }

    RgbImage capture() override
    {
        pumpEvents();
        // The screen's pixels over our client area: what is shown, the plug-in's child window
        // and any pop-up list above it included.
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = clientWidth;
        info.bmiHeader.biHeight = -clientHeight;  // rows from the top
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP section = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (section == nullptr || bits == nullptr) {
            DeleteDC(memory);
            ReleaseDC(nullptr, screen);
            throw HostError(kExitUnavailable, "cannot read the editor window's pixels");
        }
        HGDIOBJ previous = SelectObject(memory, section);
        BitBlt(memory, 0, 0, clientWidth, clientHeight, screen, origin.x, origin.y, SRCCOPY);
        GdiFlush();
        RgbImage image;
        image.width = clientWidth;
        image.height = clientHeight;
        image.pixels.resize(std::size_t(clientWidth) * std::size_t(clientHeight) * 3);
        const auto* source = static_cast<const std::uint8_t*>(bits);  // B, G, R, unused
        std::uint8_t* out = image.pixels.data();
        for (std::size_t i = 0; i < std::size_t(clientWidth) * std::size_t(clientHeight); ++i) {
            *out++ = source[4 * i + 2];
            *out++ = source[4 * i + 1];
            *out++ = source[4 * i];
        }
        SelectObject(memory, previous);
        DeleteObject(section);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        return image;
    }

private:
    static constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

    // The window the system would give a mouse message at this screen point: the one
    // holding the capture (a knob being dragged, an open pop-up list), else the deepest
    // visible window under the point.
    static void post(UINT message, POINT screen, WPARAM keys)
    {
        HWND target = GetCapture();
        if (target == nullptr)
            target = WindowFromPoint(screen);
        if (target == nullptr)
            return;
        POINT client = screen;
        ScreenToClient(target, &client);
        PostMessageW(target, message, keys, MAKELPARAM(LOWORD(client.x), LOWORD(client.y)));
    }

    HWND window = nullptr;
    int clientWidth = 0;
    int clientHeight = 0;
};

}  // namespace

void EditorWindow::prepareDesktop() {}

void EditorWindow::announceScale(double)
{
    throw HostError(kExitUnavailable, "--scale: this plug-in's editor takes no scale from the host (no VST 2 "
                                      "editor does); on Windows it follows its monitor's DPI (the display settings)");
}

std::unique_ptr<EditorWindow> EditorWindow::create(int width, int height, const std::string& title)
{
    return std::make_unique<Win32EditorWindow>(width, height, title);
}
