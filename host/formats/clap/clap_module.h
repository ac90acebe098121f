// A CLAP module loaded from its file as hosts load it: the library (a plain shared object or
// DLL whose name ends in .clap), its one export `clap_entry`, the entry's init with the
// file's path, and the plug-in factory. The library loads as every format's does
// (shared_library.h).
#pragma once

#include "clap/clap_abi.h"
#include "host/support/shared_library.h"

#include <filesystem>
#include <memory>
#include <string>

class ClapModule {
public:
    // Throws a file problem for a file that does not exist or is a folder; a plug-in problem
    // for one that does not load, exports no `clap_entry`, was written for CLAP 0.x, refuses
    // init, or offers no plug-in factory. With initialise false the entry is found but not
    // initialised (the validator's module checks drive init and deinit themselves).
    static std::unique_ptr<ClapModule> open(const std::filesystem::path& path, bool initialise = true);
    ~ClapModule();
    ClapModule(const ClapModule&) = delete;
    ClapModule& operator=(const ClapModule&) = delete;

    const clap_plugin_entry& entry() const { return *entryPointer; }
    // The plug-in factory; null until initialised.
    const clap_plugin_factory* factory() const { return pluginFactory; }
    const std::filesystem::path& path() const { return filePath; }

private:
    ClapModule(std::unique_ptr<SharedLibrary> library, const std::filesystem::path& path);

    std::unique_ptr<SharedLibrary> library;
    std::filesystem::path filePath;
    const clap_plugin_entry* entryPointer = nullptr;
    const clap_plugin_factory* pluginFactory = nullptr;
    bool initialised = false;
};
