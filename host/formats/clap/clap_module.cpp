/*
 * Loads a CLAP file as a shared library, checks its exported entry, and on request initialises it
 * and fetches its plug-in factory. Each check in open relies on failFile or failPlugin not
 * returning, since the next lines use what was just tested. The destructor undoes the steps in
 * reverse: deinit, then unloading.
 */
#include "host/formats/clap/clap_module.h"

#include "host/support/host_error.h"

#include <cstring>
#include <system_error>

ClapModule::ClapModule(std::unique_ptr<SharedLibrary> loaded, const std::filesystem::path& path)
    : library(std::move(loaded)), filePath(path)
{
}

ClapModule::~ClapModule()
{
    // The entry's deinit runs while the library is still loaded.
    if (initialised)
        entryPointer->deinit();
    library.reset();
}

std::unique_ptr<ClapModule> ClapModule::open(const std::filesystem::path& path, bool initialise)
{
    // With an error code passed in, the filesystem queries report failure as false instead of
    // throwing, so an unreadable path ends as "no such file".
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        failFile(path.string() + ": no such file");
    if (std::filesystem::is_directory(path, error))
        failFile(path.string() + ": is a folder, not a CLAP module (on Linux and Windows a .clap is one file)");
    std::unique_ptr<ClapModule> module(new ClapModule(SharedLibrary::open(path), path));
    module->entryPointer = static_cast<const clap_plugin_entry*>(module->library->symbol("clap_entry"));
    if (!module->entryPointer)
        failPlugin(path.string() + ": not a CLAP module (exports no clap_entry)");
    const clap_plugin_entry& entry = *module->entryPointer;
    if (!clap_version_is_compatible(entry.clap_version))
        failPlugin(path.string() + ": written for CLAP " + std::to_string(entry.clap_version.major) + "." +
                   std::to_string(entry.clap_version.minor) + ", before 1.0");
    if (!entry.init || !entry.deinit || !entry.get_factory)
        failPlugin(path.string() + ": clap_entry lacks init, deinit or get_factory");
    // Stops before any init or get_factory call, leaving a module whose entry can be read but
    // whose factory was not fetched.
    if (!initialise)
        return module;
    if (!entry.init(path.string().c_str()))
        failPlugin(path.string() + ": the entry's init refused");
    // Set only once init succeeded and before the factory checks, so a module rejected below still
    // gets its deinit.
    module->initialised = true;
    module->pluginFactory = static_cast<const clap_plugin_factory*>(entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_plugin_factory* factory = module->pluginFactory;
    if (!factory || !factory->get_plugin_count || !factory->get_plugin_descriptor || !factory->create_plugin)
        failPlugin(path.string() + ": the module offers no complete plug-in factory");
    return module;
}
