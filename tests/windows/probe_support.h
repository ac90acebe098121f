// What the Win32 probes of the plug-in modules share (each a small Windows host of its own,
// run under Wine): the checks they print and count, the message pump, the host's parent
// window, the editor's child window in it, and mouse positions for window messages.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

namespace probe {

inline constexpr wchar_t kEditorClass[] = L"VeltranaEditorWindow";
inline int passed = 0;
inline int failed = 0;

inline void check(bool ok, const std::string& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    ++(ok ? passed : failed);
}

// Dispatches what is waiting; with a time, goes on doing so for that long.
inline void pump(int milliseconds = 0)
{
    const DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds);
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (milliseconds > 0)
            Sleep(5);
    } while (static_cast<LONG>(end - GetTickCount()) > 0);
}

// A shown top-level window of the host's, as the editor's parent.
inline HWND makeParent()
{
    static const ATOM atom = [] {
        WNDCLASSEXW description{};
        description.cbSize = sizeof(description);
        description.lpfnWndProc = DefWindowProcW;
        description.hInstance = GetModuleHandleW(nullptr);
        description.lpszClassName = L"ProbeParent";
        return RegisterClassExW(&description);
    }();
    (void)atom;
    HWND parent = CreateWindowExW(0, L"ProbeParent", L"probe", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 400, 300,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(parent, SW_SHOWNORMAL);
    pump();
    return parent;
}

// The plug-in's child window inside the parent, or null.
inline HWND editorChild(HWND parent) { return FindWindowExW(parent, nullptr, kEditorClass, nullptr); }

inline LPARAM at(int x, int y) { return MAKELPARAM(LOWORD(x), LOWORD(y)); }

// A left-button drag of the Coarse knob (at 148, 60) up to y = to in steps of 2 pixels, the
// moves to whichever window holds the capture; then what it set off is dispatched.
inline void dragCoarseKnob(HWND child, int to)
{
    SendMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, at(148, 60));
    for (int y = 58; y >= to; y -= 2)
        SendMessageW(GetCapture() ? GetCapture() : child, WM_MOUSEMOVE, MK_LBUTTON, at(148, y));
    SendMessageW(GetCapture() ? GetCapture() : child, WM_LBUTTONUP, 0, at(148, to));
    pump(20);
}

}  // namespace probe
