// The back ends openPlugin chooses from, one per format. A build without a format's
// back end links a stand-in that says so.
#pragma once

#include "host/formats/hosted_plugin.h"

#include <string>

// True for an LV2 bundle folder (ending in .lv2) or a plug-in URI (urn:..., scheme://...).
bool namesLv2Plugin(const std::string& name);
// True for a VST 3 bundle (ending in .vst3).
bool namesVst3Plugin(const std::string& name);
// True for a CLAP module (a file ending in .clap).
bool namesClapPlugin(const std::string& name);

std::unique_ptr<HostedPlugin> openLv2Plugin(const std::string& name, Vst2HostContext& host);
std::unique_ptr<HostedPlugin> openVst3Plugin(const std::string& name, Vst2HostContext& host);
std::unique_ptr<HostedPlugin> openClapPlugin(const std::string& name, Vst2HostContext& host);
