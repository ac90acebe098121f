// What the edit test does as a person and a window manager would: find the host's window,
// drag in it, ask it to close. Kept apart so that X11's macros never meet GoogleTest's.
#pragma once

#include <string>

class X11TestDriver {
public:
    explicit X11TestDriver(const std::string& display);
    ~X11TestDriver();
    bool connected() const { return connection != nullptr; }
    // Waits up to `seconds` for a top-level window with this title.
    bool findWindow(const std::string& title, double seconds);
    // A left-button drag from (x, y) in the found window, `dx` pixels right in steps.
    void drag(int x, int y, int dx);
    // WM_DELETE_WINDOW, as a window manager sends it when the user closes the window.
    void requestClose();
    // The display's resources as they stand now (the RESOURCE_MANAGER text of screen 0's
    // root window, read afresh), empty when there are none.
    std::string rootResources();

private:
    void* connection = nullptr;
    unsigned long window = 0;
};
