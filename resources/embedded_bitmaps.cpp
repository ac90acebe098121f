// The editor's bitmaps on hosts without resource sections: the build turns each .bmp file
// into an array (embed_file.cmake), and the bitmap loader finds them by their resource
// numbers, the same numbers Veltrana.rc gives them for the Windows build.
#include "resources/embedded_bitmaps.h"

namespace veltrana::resources {
extern const unsigned char backgroundBmp[];
extern const unsigned long backgroundBmpSize;
extern const unsigned char knobStripBmp[];
extern const unsigned long knobStripBmpSize;
}  // namespace veltrana::resources

// Any thread: the arrays are constant.
EmbeddedBitmap findEmbeddedBitmap(int resourceId) {
    using namespace veltrana::resources;
    switch (resourceId) {
    case 128: return {backgroundBmp, backgroundBmpSize};
    case 129: return {knobStripBmp, knobStripBmpSize};
    default: return {nullptr, 0};
    }
}
