// A VST 2 plug-in library opened from disk (as every format's library is, shared_library.h)
// and its entry.
#pragma once

#include "host/support/shared_library.h"
#include "vst2/aeffect.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

class Vst2Library {
public:

    // The exported entry: "VSTPluginMain", else the legacy "main".
    VstPluginEntry entry() const { return entryFunction; }
    const std::string& entryName() const { return name; }
    // The function exported under exactly this name, or null (veltrana-host validate checks that
    // both entry names create an effect).
    VstPluginEntry entryNamed(const char* name) const
    {
        return reinterpret_cast<VstPluginEntry>(library->symbol(name));
    }

    // Throws a plug-in problem (exit status 2) when the file cannot be loaded as a library
    // or exports neither entry name; a file problem (3) when it does not exist.
    static std::unique_ptr<Vst2Library> open(const std::filesystem::path& path);

private:
    explicit Vst2Library(std::unique_ptr<SharedLibrary> loaded) : library(std::move(loaded)) {}

    std::unique_ptr<SharedLibrary> library;
    VstPluginEntry entryFunction = nullptr;
    std::string name;
};
