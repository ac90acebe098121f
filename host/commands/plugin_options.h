// The settings a command line gives a plug-in before any audio: --program N,
// --param INDEX=V / --param NAME=V (normalised, 0 to 1) and --value INDEX=V / --value NAME=V
// (in the parameter's own unit), applied in the order given.
#pragma once

#include "host/commands/arguments.h"
#include "host/formats/hosted_plugin.h"

#include <string>
#include <vector>

struct PluginSetting {
    enum class Kind { Program, Parameter, Value };
    Kind kind = Kind::Parameter;
    std::string text;  // as given, for messages
    // Program: the number. Parameter: the value, with either the index or the name.
    long long program = 0;
    std::string parameterName;  // empty when given by index
    long long parameterIndex = -1;
    double value = 0.0;
    std::string valueText;  // Value: the number as given, read against the parameter's range
};

// The --program, --param and --value options of a parsed command line, in order; checks
// their form (usage error, exit status 64) but not yet the plug-in's ranges.
std::vector<PluginSetting> pluginSettings(const ParsedArguments& arguments);

// One --param text: "3=0.5", "grainsize=0.25". Usage error when malformed or V is outside 0..1.
PluginSetting parseParameterSetting(const std::string& text);
// One --value text: "coarse=7", "1=45.5". Usage error when malformed; the number is checked
// against the parameter's range when the settings are applied.
PluginSetting parseValueSetting(const std::string& text);

// The index of the parameter whose name matches case-insensitively (surrounding blanks
// ignored), else of the one whose symbol does (LV2 ports), or -1.
int findParameter(HostedPlugin& plugin, const std::string& name);

// Applies the settings in order. An unknown name or an index or program outside the
// plug-in's range is a usage error that lists what is valid.
void applySettings(HostedPlugin& plugin, const std::vector<PluginSetting>& settings);
