/*
 * Tries a native window only when given a parent, and falls back to an offscreen one if that
 * yields null.
 */
#include "gui/platform/platform_window.h"

namespace gui {

std::unique_ptr<PlatformWindow> createChildWindow(void* parent, int width, int height,
                                                  PlatformEventHandler& handler)
{
    if (parent) {
        if (auto native = createNativeChildWindow(parent, width, height, handler))
            return native;
    }
    return createOffscreenWindow(width, height, handler);
}

}  // namespace gui
