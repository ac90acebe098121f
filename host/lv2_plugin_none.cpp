// Builds without liblilv: LV2 plug-ins are named but cannot be loaded.
#include "host/host_error.h"
#include "host/program_name.h"
#include "host/plugin_formats.h"

std::unique_ptr<HostedPlugin> openLv2Plugin(const std::string& name, HostContext&)
{
    failPlugin(name + ": this " + std::string(programName()) + " was built without LV2 support (liblilv)");
}
