#include "host/plugin_library.h"

#include "host/host_error.h"

#include <dlfcn.h>


namespace {

class PosixPluginLibrary final : public PluginLibrary {
public:
    explicit PosixPluginLibrary(void* library) : handle(library) {}
    ~PosixPluginLibrary() override { dlclose(handle); }

    VstPluginEntry entryNamed(const char* symbol) const override
    {
        return reinterpret_cast<VstPluginEntry>(dlsym(handle, symbol));
    }

private:
    void* handle;
};

}  // namespace

std::unique_ptr<PluginLibrary> PluginLibrary::load(const std::filesystem::path& path)
{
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
    return std::make_unique<PosixPluginLibrary>(handle);
}
