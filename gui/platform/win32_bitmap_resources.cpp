// Windows: the bitmaps are the module's own BITMAP resources (resources/Veltrana.rc, compiled
// into the DLL by windres), found through the module handle the library entry records.
// A BITMAP resource is a packed DIB: the BMP file without its 14-byte file header.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "gui/platform/bitmap_resources.h"
#include "vst2/module_handle.h"

namespace gui {
namespace {

// The recorded handle in the plug-in; in a program that links the kit directly (tests), the
// module this code is in.
HMODULE resourceModule()
{
    if (void* recorded = moduleHandle())
        return static_cast<HMODULE>(recorded);
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&resourceModule), &module);
    return module;
}

}  // namespace

ResourceBytes findBitmapResource(int resourceId)
{
    HMODULE module = resourceModule();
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
