// Linux: the bitmaps are compiled into the library under their resource numbers.
#include "gui/platform/bitmap_resources.h"

#include "resources/embedded_bitmaps.h"

namespace gui {

ResourceBytes findBitmapResource(int resourceId)
{
    EmbeddedBitmap found = findEmbeddedBitmap(resourceId);
    return {found.data, found.size, found.packed};
}

}  // namespace gui
