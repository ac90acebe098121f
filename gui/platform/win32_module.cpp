/*
 * Prefers the recorded handle, else asks Windows which module contains this code.
 */
#include "gui/platform/win32_module.h"

#include "gui/platform/module_handle.h"

namespace gui {

HMODULE kitModule()
{
    if (void* recorded = moduleHandle())
        return static_cast<HMODULE>(recorded);
    HMODULE module = nullptr;
    // Looks up by this function's address; no reference is taken, so none needs releasing.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&kitModule), &module);
    return module;
}

}  // namespace gui
