// Builds without liblilv: LV2 plug-ins are named but cannot be loaded.
#include "host/formats/plugin_formats.h"
#include "host/support/host_error.h"
#include "host/support/program_name.h"

std::unique_ptr<HostedPlugin> openLv2Plugin(const std::string& name, Vst2HostContext&)
{
    failPlugin(name + ": this " + std::string(programName()) + " was built without LV2 support (liblilv)");
}
