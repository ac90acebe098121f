/*
 * Turns a path into a loaded library with its entry already chosen, or fails with a message that
 * names the path and the cause.
 */
#include "host/formats/vst2/vst2_library.h"

#include "host/support/host_error.h"

#include <system_error>

std::unique_ptr<Vst2Library> Vst2Library::open(const std::filesystem::path& path)
{
    std::error_code error;
    // The error_code overloads do not throw: a path that cannot be examined counts as missing
    // here.
    if (!std::filesystem::exists(path, error))
        failFile(path.string() + ": no such file");
    if (std::filesystem::is_directory(path, error))
        failFile(path.string() + ": is a directory, not a plug-in library");
    std::unique_ptr<Vst2Library> library(new Vst2Library(SharedLibrary::open(path)));
    for (const char* entryName : {"VSTPluginMain", "main"}) {
        if (VstPluginEntry function = library->entryNamed(entryName)) {
            library->entryFunction = function;
            library->name = entryName;
            return library;
        }
    }
    failPlugin(path.string() + ": not a VST 2 plug-in (exports neither VSTPluginMain nor main)");
}
