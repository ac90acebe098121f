/*
 * Loads a CLAP module on Windows and hands back an owner that looks up exported symbols by name
 * and frees the library when destroyed.
 */
#include "host/clap_module.h"

#include "host/host_error.h"

#include <windows.h>

namespace {

class Win32ClapLibrary final : public ClapLibrary {
public:
    explicit Win32ClapLibrary(HMODULE library) : module(library) {}
    ~Win32ClapLibrary() override { FreeLibrary(module); }

    const void* symbol(const char* name) const override
    {
        // Points into the module, so it must not be used once this object is gone.
        return reinterpret_cast<const void*>(GetProcAddress(module, name));
    }

private:
    HMODULE module;
};

}  // namespace

std::unique_ptr<ClapLibrary> ClapLibrary::load(const std::filesystem::path& path)
{
    HMODULE module = LoadLibraryW(path.wstring().c_str());
    if (!module)
        failPlugin(path.string() + ": cannot load as a library (error " + std::to_string(GetLastError()) + ")");
    return std::make_unique<Win32ClapLibrary>(module);
}
