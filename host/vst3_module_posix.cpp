/*
 * Loads the shared library inside a VST 3 bundle and holds it for the lifetime of one object.
 * open() checks the bundle and the binary's path first; the constructor then loads the library,
 * looks up its three exports, calls ModuleEntry and only after that asks for the factory. The
 * destructor goes back the other way: factory, ModuleExit, handle.
 */
#include "host/vst3_module.h"

#include "host/host_error.h"
#include "host/plugin_library.h"

#include <dlfcn.h>

namespace {

class PosixVst3Module final : public Vst3Module {
public:
    explicit PosixVst3Module(const std::filesystem::path& path)
    {
        binaryPath = path;
        checkLibraryFile(path);
        // Clears any error left by an earlier dl call, so that the text read below belongs to this
        // dlopen.
        dlerror();
        // RTLD_NODELETE: code of a statically linked runtime in the module may outlive it.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle) {
            const char* reason = dlerror();
            failPlugin(path.string() + ": cannot load as a library (" + (reason ? reason : "unknown reason") + ")");
        }
        auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
        exitHook = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
        auto getFactory = reinterpret_cast<vst3::IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
        if (!entry || !exitHook || !getFactory) {
            dlclose(handle);
            failPlugin(path.string() + ": not a VST 3 module (needs GetPluginFactory, ModuleEntry and ModuleExit)");
        }
        // A module that refuses is closed without ModuleExit, which pairs only with an entry that
        // succeeded.
        if (!entry(handle)) {
            dlclose(handle);
            failPlugin(path.string() + ": ModuleEntry refused to load");
        }
        entered = true;
        pluginFactory = getFactory();
        if (!pluginFactory)
            failPlugin(path.string() + ": GetPluginFactory returned no factory");
    }

    ~PosixVst3Module() override
    {
        // Releasing the factory runs code in the library, so it comes before ModuleExit and
        // dlclose.
        if (pluginFactory)
            pluginFactory->release();
        if (entered)
            exitHook();
        dlclose(handle);
    }

private:
    void* handle = nullptr;
    bool (*exitHook)() = nullptr;
    bool entered = false;
};

}  // namespace

std::filesystem::path Vst3Module::binaryInBundle(const std::filesystem::path& bundle)
{
    // MyFx.vst3 gives MyFx.vst3/Contents/x86_64-linux/MyFx.so.
    return bundle / "Contents" / "x86_64-linux" / (bundle.stem().string() + ".so");
}

std::unique_ptr<Vst3Module> Vst3Module::open(const std::filesystem::path& bundle)
{
    std::error_code error;
    // With an error code passed, a path that cannot be examined counts as absent instead of
    // throwing.
    if (!std::filesystem::is_directory(bundle, error))
        failFile(bundle.string() + ": no such VST 3 bundle");
    const std::filesystem::path binary = binaryInBundle(bundle);
    if (!std::filesystem::is_regular_file(binary, error))
        failFile(bundle.string() + ": the bundle holds no " + binary.lexically_relative(bundle).string());
    return std::make_unique<PosixVst3Module>(binary);
}
