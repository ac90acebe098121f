// A host's window for the editor test, in a private X server: a mapped top-level window
// whose ID is handed to the view, and XTest drags inside it. Kept apart so that X11's macros
// never meet GoogleTest's.
#pragma once

#include <functional>
#include <string>

class X11Parent {
public:
    explicit X11Parent(const std::string& display);
    ~X11Parent();
    bool ready() const { return connection != nullptr && window != 0; }
    unsigned long windowId() const { return window; }
    // Children of the window (the editor's own window once attached).
    int childCount();
    // The first child's size; false without one.
    bool childSize(int& width, int& height);
    // As a host sizes the window it gave the view (after resizeView).
    void resize(int width, int height);
    // A left-button drag from (x, y) by (dx, dy) in steps; between steps `between` runs (the
    // host's run loop).
    void drag(int x, int y, int dx, int dy, const std::function<void()>& between);

private:
    void* connection = nullptr;
    unsigned long window = 0;
};
