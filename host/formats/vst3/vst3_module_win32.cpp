/*
 * Loads a VST 3 DLL, either from a bundle folder or as a bare file, and takes its factory.
 * Vst3Module::open settles which file to load, and the constructor then runs InitDll, if exported,
 * before asking for the factory. The destructor releases the factory before ExitDll and the
 * unloading.
 */
#include "host/formats/vst3/vst3_module.h"

#include "host/support/host_error.h"
#include "host/support/shared_library.h"

namespace {

class Win32Vst3Module final : public Vst3Module {
public:
    explicit Win32Vst3Module(const std::filesystem::path& path) : library(SharedLibrary::open(path))
    {
        binaryPath = path;
        auto initDll = reinterpret_cast<bool (*)()>(library->symbol("InitDll"));
        exitDll = reinterpret_cast<bool (*)()>(library->symbol("ExitDll"));
        auto getFactory = reinterpret_cast<vst3::IPluginFactory* (*)()>(library->symbol("GetPluginFactory"));
        if (!getFactory)
            failPlugin(path.string() + ": not a VST 3 module (no GetPluginFactory)");
        // Unlike GetPluginFactory, the init hook is optional: a missing one is passed over, while
        // one that returns false stops the load.
        if (initDll && !initDll())
            failPlugin(path.string() + ": InitDll refused to load");
        pluginFactory = getFactory();
        if (!pluginFactory)
            failPlugin(path.string() + ": GetPluginFactory returned no factory");
    }

    // The factory goes and ExitDll runs while the library is still loaded.
    ~Win32Vst3Module() override
    {
        if (pluginFactory)
            pluginFactory->release();
        if (exitDll)
            exitDll();
    }

private:
    std::unique_ptr<SharedLibrary> library;
    bool (*exitDll)() = nullptr;
};

}  // namespace

std::filesystem::path Vst3Module::binaryInBundle(const std::filesystem::path& bundle)
{
    // The host's own pointer size picks the folder, since a process can only load DLLs of its own
    // bitness. A 64-bit host looks for Gain.vst3/Contents/x86_64-win/Gain.vst3.
    const char* architecture = sizeof(void*) == 8 ? "x86_64-win" : "x86-win";
    return bundle / "Contents" / architecture / bundle.filename();
}

// A bundle folder, or the legacy bare DLL named .vst3.
std::unique_ptr<Vst3Module> Vst3Module::open(const std::filesystem::path& bundle)
{
    // With an error code the checks return false instead of throwing, so an unreadable path ends
    // in the messages below.
    std::error_code error;
    if (std::filesystem::is_regular_file(bundle, error))
        return std::make_unique<Win32Vst3Module>(bundle);
    if (!std::filesystem::is_directory(bundle, error))
        failFile(bundle.string() + ": no such VST 3 bundle");
    const std::filesystem::path binary = binaryInBundle(bundle);
    if (!std::filesystem::is_regular_file(binary, error))
        failFile(bundle.string() + ": the bundle holds no " + binary.lexically_relative(bundle).string());
    return std::make_unique<Win32Vst3Module>(binary);
}
