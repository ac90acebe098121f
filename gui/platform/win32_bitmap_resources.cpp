// Windows: the bitmaps are the module's own BITMAP resources (resources/Veltrana.rc, compiled
// into the DLL by windres), found through the module handle the library entry records.
// A BITMAP resource is a packed DIB: the BMP file without its 14-byte file header.
#include "gui/platform/bitmap_resources.h"
#include "gui/platform/win32_module.h"
#include "resources/embedded_bitmaps.h"

namespace gui {

ResourceBytes findBitmapResource(int resourceId)
{
    // The larger scales' packed pictures are no BITMAP resources: they come with the library.
    if (EmbeddedBitmap found = findEmbeddedBitmap(resourceId); found.packed)
        return {found.data, found.size, true};
    HMODULE module = kitModule();
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(resourceId), MAKEINTRESOURCEW(2) /* RT_BITMAP */);
    if (found == nullptr)
        return {};
    HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (bytes == nullptr)
        return {};
    // Resource memory is mapped with the module and needs no release.
    return {static_cast<const unsigned char*>(bytes), static_cast<std::size_t>(SizeofResource(module, found))};
}

}  // namespace gui
