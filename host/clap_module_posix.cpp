#include "host/clap_module.h"

#include "host/host_error.h"
#include "host/plugin_library.h"

#include <dlfcn.h>

namespace {

class PosixClapLibrary final : public ClapLibrary {
public:
    explicit PosixClapLibrary(void* library) : handle(library) {}
    ~PosixClapLibrary() override { dlclose(handle); }

    const void* symbol(const char* name) const override { return dlsym(handle, name); }

private:
    void* handle;
};

}  // namespace

std::unique_ptr<ClapLibrary> ClapLibrary::load(const std::filesystem::path& path)
{
    // A bare name would be searched on the library path: a plug-in is always a file we name.
    std::string name = path.string();
    if (name.find('/') == std::string::npos)
        name = "./" + name;
    checkLibraryFile(path);
    dlerror();
    // RTLD_NOW as the demanding hosts load it (every symbol resolved at once); RTLD_NODELETE:
    // a statically linked runtime inside the module may outlive the entry's deinit.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* reason = dlerror();
        failPlugin(path.string() + ": cannot load as a library (" + (reason ? reason : "unknown reason") + ")");
    }
    return std::make_unique<PosixClapLibrary>(handle);
}
