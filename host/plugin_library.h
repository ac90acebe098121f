// A plug-in library opened from disk and its VST 2 entry. One file per platform implements
// it (plugin_library_posix.cpp: dlopen); nothing else in the host knows how libraries load.
#pragma once

#include "vst2/aeffect.h"

#include <filesystem>
#include <memory>
#include <string>

class PluginLibrary {
public:
    virtual ~PluginLibrary() = default;

    // The exported entry: "VSTPluginMain", else the legacy "main".
    virtual VstPluginEntry entry() const = 0;
    virtual const std::string& entryName() const = 0;
    // The function exported under exactly this name, or null (vst2host validate checks that
    // both entry names create an effect).
    virtual VstPluginEntry entryNamed(const char* name) const = 0;

    // Throws a plug-in problem (exit status 2) when the file cannot be loaded as a library
    // or exports neither entry name; a file problem (3) when it does not exist.
    static std::unique_ptr<PluginLibrary> open(const std::filesystem::path& path);
};
