// The Windows loader: LoadLibraryExW and GetProcAddress, the way Windows hosts open a plug-in.
#include "host/support/shared_library.h"

#include "host/support/host_error.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <system_error>

namespace {

std::string lastErrorText()
{
    const DWORD code = GetLastError();
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = length > 0 && text != nullptr ? std::string(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.'))
        result.pop_back();
    return result;
}

class Win32SharedLibrary final : public SharedLibrary {
public:
    explicit Win32SharedLibrary(HMODULE library) : module(library) {}
    ~Win32SharedLibrary() override { FreeLibrary(module); }

    void* symbol(const char* name) const override { return reinterpret_cast<void*>(GetProcAddress(module, name)); }
    void* nativeHandle() const override { return module; }

private:
    HMODULE module;
};

}  // namespace

// The Windows loader checks an image's sections against the file itself and answers a
// damaged one with ERROR_BAD_EXE_FORMAT.
void checkLibraryFile(const std::filesystem::path&) {}

std::unique_ptr<SharedLibrary> SharedLibrary::open(const std::filesystem::path& path)
{
    std::error_code error;
    // LoadLibrary searches the system folders and PATH for a bare name; a plug-in is always
    // the file we name. The altered search path lets a plug-in's own DLLs beside it be found.
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    // No "cannot load" message box from Windows for a broken or foreign file: we report it.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryExW((error ? path : full).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetErrorMode(previousMode);
    if (module == nullptr)
        failPlugin(path.string() + ": cannot load as a library (" + lastErrorText() + ")");
    return std::make_unique<Win32SharedLibrary>(module);
}
