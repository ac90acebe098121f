#include "host/plugin_library.h"

#include "host/host_error.h"

#include <dlfcn.h>

#include <system_error>

namespace {

class PosixPluginLibrary final : public PluginLibrary {
public:
    PosixPluginLibrary(void* library, VstPluginEntry function, std::string name)
        : handle(library), entryFunction(function), name(std::move(name))
    {
    }
    ~PosixPluginLibrary() override { dlclose(handle); }

    VstPluginEntry entry() const override { return entryFunction; }
    const std::string& entryName() const override { return name; }
    VstPluginEntry entryNamed(const char* symbol) const override
    {
        return reinterpret_cast<VstPluginEntry>(dlsym(handle, symbol));
    }

private:
    void* handle;
    VstPluginEntry entryFunction;
    std::string name;
};

}  // namespace

std::unique_ptr<PluginLibrary> PluginLibrary::open(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        failFile(path.string() + ": no such file");
    if (std::filesystem::is_directory(path, error))
        failFile(path.string() + ": is a directory, not a plug-in library");
    // dlopen searches the library path for a bare name; a plug-in is always a file we name.
    std::string name = path.string();
    if (name.find('/') == std::string::npos)
        name = "./" + name;
    dlerror();
    // RTLD_NODELETE: a plug-in's code stays mapped after dlclose, because threads, atexit
    // handlers and static runtimes inside it (a statically linked libstdc++ keeps its
    // exception pool there) may outlive effClose.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        const char* reason = dlerror();
        failPlugin(path.string() + ": cannot load as a library (" + (reason ? reason : "unknown reason") + ")");
    }
    for (const char* entryName : {"VSTPluginMain", "main"}) {
        if (void* symbol = dlsym(handle, entryName))
            return std::make_unique<PosixPluginLibrary>(handle, reinterpret_cast<VstPluginEntry>(symbol), entryName);
    }
    dlclose(handle);
    failPlugin(path.string() + ": not a VST 2 plug-in (exports neither VSTPluginMain nor main)");
}
