// Where the kit finds numbered bitmap resources: embedded in the library on Linux, the
// module's own resources on Windows. One definition per platform.
#pragma once

#include <cstddef>

namespace gui {

struct ResourceBytes {
    const unsigned char* data = nullptr;  // a .bmp file or a packed bitmap; null if absent
    std::size_t size = 0;
    bool packed = false;                  // as decodePackedBmp reads it
};

// Any thread; the bytes stay valid as long as the library is loaded. The 1x pictures have
// the numbers 128 and 129; the larger scales the same times 1000 plus the scale in
// hundredths (128200: 128 at 2x), embedded in the library on every platform.
ResourceBytes findBitmapResource(int resourceId);

}  // namespace gui
