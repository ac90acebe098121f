// Builds without the VST 3 back end: VST 3 bundles are named but cannot be loaded.
#include "host/host_error.h"
#include "host/program_name.h"
#include "host/plugin_formats.h"

std::unique_ptr<HostedPlugin> openVst3Plugin(const std::string& name, HostContext&)
{
    failPlugin(name + ": this " + std::string(programName()) + " was built without VST 3 support");
}
