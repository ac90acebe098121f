// A VST 3 module loaded from its bundle as hosts load it: the binary found inside the bundle
// for this platform (Contents/x86_64-linux/NAME.so, Contents/x86_64-win/NAME.vst3 or
// Contents/x86-win/NAME.vst3; on Windows also a bare NAME.vst3 file), loaded, its load hook
// called (ModuleEntry on Linux, InitDll on Windows when exported) and its factory taken. The
// platform part is one file per back end (vst3_module_posix.cpp, vst3_module_win32.cpp).
#pragma once

#include "vst3/vst3_interfaces.h"

#include <filesystem>
#include <memory>
#include <string>

class Vst3Module {
public:
    virtual ~Vst3Module() = default;

    // Throws a file problem for a bundle that does not exist or holds no binary for this
    // platform, a plug-in problem for a binary that does not load or lacks the entry points.
    static std::unique_ptr<Vst3Module> open(const std::filesystem::path& bundle);

    // The factory, borrowed (the module holds its reference until it unloads).
    vst3::IPluginFactory* factory() const { return pluginFactory; }
    const std::filesystem::path& binary() const { return binaryPath; }

    // The binary's path inside the bundle for this platform.
    static std::filesystem::path binaryInBundle(const std::filesystem::path& bundle);

protected:
    vst3::IPluginFactory* pluginFactory = nullptr;
    std::filesystem::path binaryPath;
};
