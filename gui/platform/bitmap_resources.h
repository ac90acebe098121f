// Where the kit finds numbered bitmap resources: embedded in the library on Linux, the
// module's own resources on Windows. One definition per platform.
#pragma once

#include <cstddef>

namespace gui {

struct ResourceBytes {
    const unsigned char* data = nullptr;  // a .bmp file or a packed bitmap; null if absent
    std::size_t size = 0;
};

// Any thread; the bytes stay valid as long as the library is loaded.
ResourceBytes findBitmapResource(int resourceId);

}  // namespace gui
