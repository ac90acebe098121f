/*
 * Chooses the back end for a plug-in by the form of its name alone, without touching the disk, and
 * supplies the HostedPlugin defaults for formats that have no state or editor support.
 */
#include "host/formats/plugin_formats.h"

#include "host/formats/vst2/vst2_plugin.h"
#include "host/support/host_error.h"

#include <string_view>

namespace {

std::string_view withoutTrailingSlashes(std::string_view name)
{
    while (name.size() > 1 && (name.back() == '/' || name.back() == '\\'))
        name.remove_suffix(1);
    return name;
}

bool endsWith(std::string_view name, std::string_view suffix)
{
    // "Foo.lv2/" matches like "Foo.lv2", but a bare ".lv2" does not, as something must precede the
    // suffix.
    name = withoutTrailingSlashes(name);
    return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

}  // namespace

bool namesLv2Plugin(const std::string& name)
{
    return endsWith(name, ".lv2") || name.starts_with("urn:") || name.find("://") != std::string::npos;
}

bool namesVst3Plugin(const std::string& name) { return endsWith(name, ".vst3"); }

bool namesClapPlugin(const std::string& name) { return endsWith(name, ".clap"); }

std::vector<std::uint8_t> HostedPlugin::saveState()
{
    failPlugin(location() + ": a " + formatName() + " plug-in has no state call here");
}

void HostedPlugin::loadState(const std::vector<std::uint8_t>&)
{
    failPlugin(location() + ": a " + formatName() + " plug-in has no state call here");
}

std::string HostedPlugin::editorUnavailable()
{
    return "this host cannot open the editor of a " + formatName() + " plug-in";
}

// editorUnavailable is virtual, so a back end that overrides only that text has its own reason
// reported here.
void HostedPlugin::openEditor(void*) { failPlugin(location() + ": " + editorUnavailable()); }

std::unique_ptr<HostedPlugin> openPlugin(const std::string& name, Vst2HostContext& host)
{
    // LV2 is tested first, so a name containing "://" goes there even if it ends in .vst3 or
    // .clap. A name no test claims is taken as a VST 2 plug-in.
    if (namesLv2Plugin(name))
        return openLv2Plugin(name, host);
    if (namesVst3Plugin(name))
        return openVst3Plugin(name, host);
    if (namesClapPlugin(name))
        return openClapPlugin(name, host);
    return std::make_unique<Vst2Plugin>(name, host);
}
