// The editor's bitmaps on hosts without resource sections: the build turns each .bmp file
// into an array (embed_file.cmake), and the bitmap loader finds them by their resource
// numbers, the same numbers Veltrana.rc gives the 1x pair for the Windows build. The larger
// scales are found here on every platform.
#include "resources/embedded_bitmaps.h"

#define VELTRANA_BITMAP(symbol)                 \
    extern const unsigned char symbol[];       \
    extern const unsigned long symbol##Size;
#define VELTRANA_SCALES(symbol)                                                                       \
    VELTRANA_BITMAP(symbol##125) VELTRANA_BITMAP(symbol##150) VELTRANA_BITMAP(symbol##175)            \
    VELTRANA_BITMAP(symbol##200) VELTRANA_BITMAP(symbol##250) VELTRANA_BITMAP(symbol##300)

namespace veltrana::resources {
#ifndef _WIN32  // Windows finds the 1x pair among the DLL's own resources
VELTRANA_BITMAP(backgroundBmp)
VELTRANA_BITMAP(knobStripBmp)
#endif
VELTRANA_SCALES(background)
VELTRANA_SCALES(knobStrip)
}  // namespace veltrana::resources

// Any thread: the arrays are constant.
EmbeddedBitmap findEmbeddedBitmap(int resourceId) {
    using namespace veltrana::resources;
#define VELTRANA_SCALE_CASES(id, symbol)                                      \
    case id * 1000 + 125: return {symbol##125, symbol##125Size, true};      \
    case id * 1000 + 150: return {symbol##150, symbol##150Size, true};      \
    case id * 1000 + 175: return {symbol##175, symbol##175Size, true};      \
    case id * 1000 + 200: return {symbol##200, symbol##200Size, true};      \
    case id * 1000 + 250: return {symbol##250, symbol##250Size, true};      \
    case id * 1000 + 300: return {symbol##300, symbol##300Size, true};
    switch (resourceId) {
#ifndef _WIN32
    case 128: return {backgroundBmp, backgroundBmpSize, false};
    case 129: return {knobStripBmp, knobStripBmpSize, false};
#endif
    VELTRANA_SCALE_CASES(128, background)
    VELTRANA_SCALE_CASES(129, knobStrip)
    default: return {nullptr, 0, false};
    }
}
