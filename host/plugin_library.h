// A plug-in library opened from disk and its VST 2 entry. What every platform shares (the
// checks on the path, the search for the entry names) is in plugin_library.cpp; one file per
// platform loads the library and looks up symbols (plugin_library_posix.cpp: dlopen,
// plugin_library_win32.cpp: LoadLibrary). Nothing else in the host knows how libraries load.
#pragma once

#include "vst2/aeffect.h"

#include <filesystem>
#include <memory>
#include <string>

// Before a library is mapped: a plug-in problem (exit status 2) for a file whose headers
// promise more than it holds (a library cut short, which the loader would map and the
// process die of); files the loader refuses by itself pass through. Any format's loader.
void checkLibraryFile(const std::filesystem::path& path);

class PluginLibrary {
public:
    virtual ~PluginLibrary() = default;

    // The exported entry: "VSTPluginMain", else the legacy "main".
    VstPluginEntry entry() const { return entryFunction; }
    const std::string& entryName() const { return name; }
    // The function exported under exactly this name, or null (vst2host validate checks that
    // both entry names create an effect).
    virtual VstPluginEntry entryNamed(const char* name) const = 0;

    // Throws a plug-in problem (exit status 2) when the file cannot be loaded as a library
    // or exports neither entry name; a file problem (3) when it does not exist.
    static std::unique_ptr<PluginLibrary> open(const std::filesystem::path& path);

private:
    // The platform's part: load the file as a library, or throw a plug-in problem saying why.
    static std::unique_ptr<PluginLibrary> load(const std::filesystem::path& path);

    VstPluginEntry entryFunction = nullptr;
    std::string name;
};
