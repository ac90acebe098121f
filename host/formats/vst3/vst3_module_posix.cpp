/*
 * Loads the shared object of a bundle, checks its entry points, enters it and takes its factory.
 * Vst3Module::open checks the paths first, so a wrong bundle is reported as a file problem before
 * anything is loaded. Construction then runs ModuleEntry before GetPluginFactory, and destruction
 * undoes both in reverse.
 */
#include "host/formats/vst3/vst3_module.h"

#include "host/support/host_error.h"
#include "host/support/shared_library.h"

namespace {

class PosixVst3Module final : public Vst3Module {
public:
    explicit PosixVst3Module(const std::filesystem::path& path) : library(SharedLibrary::open(path))
    {
        binaryPath = path;
        auto entry = reinterpret_cast<bool (*)(void*)>(library->symbol("ModuleEntry"));
        exitHook = reinterpret_cast<bool (*)()>(library->symbol("ModuleExit"));
        auto getFactory = reinterpret_cast<vst3::IPluginFactory* (*)()>(library->symbol("GetPluginFactory"));
        // All three symbols are looked up before any is called, so a library lacking one is
        // refused without running its entry hook.
        if (!entry || !exitHook || !getFactory)
            failPlugin(path.string() + ": not a VST 3 module (needs GetPluginFactory, ModuleEntry and ModuleExit)");
        if (!entry(library->nativeHandle()))
            failPlugin(path.string() + ": ModuleEntry refused to load");
        entered = true;
        pluginFactory = getFactory();
        if (!pluginFactory)
            failPlugin(path.string() + ": GetPluginFactory returned no factory");
    }

    // The factory goes and ModuleExit runs while the library is still loaded.
    ~PosixVst3Module() override
    {
        if (pluginFactory)
            pluginFactory->release();
        if (entered)
            exitHook();
    }

private:
    // Members are destroyed after the destructor body, so the factory and exitHook, which lie in
    // this library, are still usable there.
    std::unique_ptr<SharedLibrary> library;
    bool (*exitHook)() = nullptr;
    bool entered = false;
};

}  // namespace

std::filesystem::path Vst3Module::binaryInBundle(const std::filesystem::path& bundle)
{
    // For Gain.vst3 this gives Gain.vst3/Contents/x86_64-linux/Gain.so.
    return bundle / "Contents" / "x86_64-linux" / (bundle.stem().string() + ".so");
}

std::unique_ptr<Vst3Module> Vst3Module::open(const std::filesystem::path& bundle)
{
    std::error_code error;
    if (!std::filesystem::is_directory(bundle, error))
        failFile(bundle.string() + ": no such VST 3 bundle");
    const std::filesystem::path binary = binaryInBundle(bundle);
    if (!std::filesystem::is_regular_file(binary, error))
        failFile(bundle.string() + ": the bundle holds no " + binary.lexically_relative(bundle).string());
    return std::make_unique<PosixVst3Module>(binary);
}
