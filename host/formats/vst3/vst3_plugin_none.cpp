// Builds without the VST 3 back end: VST 3 bundles are named but cannot be loaded.
#include "host/formats/plugin_formats.h"
#include "host/support/host_error.h"
#include "host/support/program_name.h"

std::unique_ptr<HostedPlugin> openVst3Plugin(const std::string& name, Vst2HostContext&)
{
    failPlugin(name + ": this " + std::string(programName()) + " was built without VST 3 support");
}
