/*
 * Turns --program and --param options into changes on a plug-in, in two stages. pluginSettings
 * reads the command line into a list without needing a plug-in, so it can check only the form and
 * fixed bounds. applySettings then walks that list against a plug-in, where indices meet the real
 * counts and names are looked up. Both stages keep the order of the command line, so a later
 * setting acts on top of an earlier one.
 */
#include "host/plugin_options.h"

#include "host/host_error.h"

#include <algorithm>
#include <cctype>

namespace {

std::string trimmedLower(std::string_view text)
{
    // isspace is undefined for negative values other than EOF, and a byte of a UTF-8 name can be
    // negative as a char, hence the cast.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Ends the usage errors for a bad index or name, in the form "valid parameters: 0 Gain, 1 Mix".
std::string parameterList(Plugin& plugin)
{
    const VstInt32 count = plugin.numParameters();
    if (count <= 0)
        return "the plug-in has no parameters";
    std::string list = "valid parameters:";
    for (VstInt32 i = 0; i < count; ++i) {
        list += ' ';
        list += std::to_string(i);
        list += ' ';
        list += plugin.parameterName(i);
        if (i + 1 < count)
            list += ',';
    }
    return list;
}

}  // namespace

PluginSetting parseParameterSetting(const std::string& text)
{
    // The last '=' splits, so a name may hold one itself: "A=B=0.5" gives the name "A=B" and the
    // value 0.5. Refusing an empty key here also lets applySettings read an empty parameterName as
    // "given by index".
    const std::size_t equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
        failUsage("--param " + text + ": expected INDEX=VALUE or NAME=VALUE");
    PluginSetting setting;
    setting.kind = PluginSetting::Kind::Parameter;
    setting.text = text;
    const std::string key = text.substr(0, equals);
    // A key of digits alone is taken as an index, even when some parameter bears that name.
    if (allDigits(key))
        setting.parameterIndex = parseInteger("--param", key, 0, 1'000'000);
    else
        setting.parameterName = key;
    setting.value = static_cast<float>(parseReal("--param " + key + "=", text.substr(equals + 1), 0.0, 1.0));
    return setting;
}

std::vector<PluginSetting> pluginSettings(const ParsedArguments& arguments)
{
    std::vector<PluginSetting> settings;
    for (const ParsedOption& option : arguments.options) {
        if (option.name == "--program") {
            PluginSetting setting;
            setting.kind = PluginSetting::Kind::Program;
            setting.text = option.value;
            setting.program = parseInteger("--program", option.value, 0, 1'000'000);
            settings.push_back(setting);
        } else if (option.name == "--param") {
            settings.push_back(parseParameterSetting(option.value));
        }
    }
    return settings;
}

// Compares without regard to case or surrounding blanks. When several parameters share a name, the
// lowest index wins; -1 means none matched.
VstInt32 findParameter(Plugin& plugin, const std::string& name)
{
    const std::string wanted = trimmedLower(name);
    for (VstInt32 i = 0; i < plugin.numParameters(); ++i)
        if (trimmedLower(plugin.parameterName(i)) == wanted)
            return i;
    return -1;
}

// Stops by throwing at the first setting that does not fit; those before it have already reached
// the plug-in.
void applySettings(Plugin& plugin, const std::vector<PluginSetting>& settings)
{
    for (const PluginSetting& setting : settings) {
        if (setting.kind == PluginSetting::Kind::Program) {
            if (setting.program >= plugin.numPrograms())
                failUsage("--program " + setting.text + ": the plug-in has " + std::to_string(plugin.numPrograms()) +
                          " programs (0 to " + std::to_string(plugin.numPrograms() - 1) + ")");
            plugin.setProgram(static_cast<VstInt32>(setting.program));
            continue;
        }
        VstInt32 index = static_cast<VstInt32>(setting.parameterIndex);
        if (setting.parameterName.empty()) {
            if (setting.parameterIndex >= plugin.numParameters())
                failUsage("--param " + setting.text + ": no parameter " + std::to_string(setting.parameterIndex) +
                          "; " + parameterList(plugin));
        } else {
            index = findParameter(plugin, setting.parameterName);
            if (index < 0)
                failUsage("--param " + setting.text + ": no parameter named '" + setting.parameterName + "'; " +
                          parameterList(plugin));
        }
        plugin.setParameter(index, setting.value);
    }
}
