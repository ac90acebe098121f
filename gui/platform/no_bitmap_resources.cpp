// Until the artwork is embedded: no numbered bitmaps.
#include "gui/platform/bitmap_resources.h"

namespace gui {

ResourceBytes findBitmapResource(int) { return {}; }

}  // namespace gui
