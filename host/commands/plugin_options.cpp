/*
 * Turns --program, --param and --value options into a list of PluginSetting and later applies that
 * list to an open plug-in. The work is split in two because the form can be checked without a
 * plug-in, while ranges and names need one: pluginSettings parses, applySettings looks up and
 * sets. A parameter setting with an empty parameterName goes by its index. Errors on either side
 * are usage errors that quote the user's text.
 */
#include "host/commands/plugin_options.h"

#include "host/support/host_error.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

// The casts to unsigned char are needed: std::isspace and std::tolower are undefined for negative
// char values, which bytes of UTF-8 names can be.
std::string trimmedLower(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// False for empty text, and for '-1' or '1.5', which are then taken as names.
bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string parameterList(HostedPlugin& plugin)
{
    const int count = plugin.numParameters();
    if (count <= 0)
        return "the plug-in has no parameters";
    std::string list = "valid parameters:";
    for (int i = 0; i < count; ++i) {
        list += ' ';
        list += std::to_string(i);
        list += ' ';
        list += plugin.parameterName(i);
        if (i + 1 < count)
            list += ',';
    }
    return list;
}

// A --value number within the parameter's own range, else a usage error that gives the range
// in the parameter's unit.
double plainValue(HostedPlugin& plugin, int index, const PluginSetting& setting)
{
    const ParameterRange range = plugin.plainRange(index);
    const std::string& text = setting.valueText;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be a number: '7x' stops strtod before the end and is refused. 'nan' is
    // read in full but fails both comparisons, so it is refused too.
    if (!text.empty() && end == text.c_str() + text.size() && value >= range.minimum && value <= range.maximum)
        return value;
    const std::string name = plugin.parameterName(index);
    // VST 2 parameters have no unit of their own: their plain value is the normalised one.
    const std::string unit = plugin.formatName() == "VST 2" ? "normalised; VST 2 has no other unit"
                                                            : plugin.parameterLabel(index);
    // snprintf stops at 159 characters and ends the string, so a long name shortens the message
    // instead of overrunning the buffer.
    char expected[160];
    std::snprintf(expected, sizeof expected, ": %s takes a number from %g to %g", name.c_str(), range.minimum,
                  range.maximum);
    // The function has no return after this call: it relies on failUsage not returning.
    failUsage("--value " + setting.text + expected + (unit.empty() ? "" : " (" + unit + ")"));
}

}  // namespace

// "KEY=VALUE" split into the setting's index or name; the value is left to the caller.
PluginSetting parseKeyedSetting(std::string_view option, const std::string& text, PluginSetting::Kind kind,
                                std::string* valueText)
{
    // The last '=' divides, so a name may hold one itself: 'A=B=0.5' is name 'A=B' and value
    // '0.5'. An empty key or value is refused, which keeps an empty parameterName free to mean "by
    // index".
    const std::size_t equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
        failUsage(std::string(option) + " " + text + ": expected INDEX=VALUE or NAME=VALUE");
    PluginSetting setting;
    setting.kind = kind;
    setting.text = text;
    const std::string key = text.substr(0, equals);
    // A key of digits alone is an index, so a parameter named '808' cannot be reached by that
    // name.
    if (allDigits(key))
        setting.parameterIndex = parseInteger(option, key, 0, 1'000'000);
    else
        setting.parameterName = key;
    *valueText = text.substr(equals + 1);
    return setting;
}

PluginSetting parseParameterSetting(const std::string& text)
{
    std::string valueText;
    PluginSetting setting = parseKeyedSetting("--param", text, PluginSetting::Kind::Parameter, &valueText);
    const std::string key = text.substr(0, text.rfind('='));
    setting.value = static_cast<float>(parseReal("--param " + key + "=", valueText, 0.0, 1.0));
    return setting;
}

PluginSetting parseValueSetting(const std::string& text)
{
    std::string valueText;
    PluginSetting setting = parseKeyedSetting("--value", text, PluginSetting::Kind::Value, &valueText);
    // The number is read once the parameter is known, so that a refusal can give its range.
    setting.valueText = valueText;
    return setting;
}

std::vector<PluginSetting> pluginSettings(const ParsedArguments& arguments)
{
    std::vector<PluginSetting> settings;
    // Options of other names are passed over. The limits here only keep the numbers small enough
    // for int; applySettings compares them with the plug-in.
    for (const ParsedOption& option : arguments.options) {
        if (option.name == "--program") {
            PluginSetting setting;
            setting.kind = PluginSetting::Kind::Program;
            setting.text = option.value;
            setting.program = parseInteger("--program", option.value, 0, 1'000'000);
            settings.push_back(setting);
        } else if (option.name == "--param") {
            settings.push_back(parseParameterSetting(option.value));
        } else if (option.name == "--value") {
            settings.push_back(parseValueSetting(option.value));
        }
    }
    return settings;
}

int findParameter(HostedPlugin& plugin, const std::string& name)
{
    const std::string wanted = trimmedLower(name);
    // Names are tried for all parameters before symbols, so a name at index 9 beats the same
    // symbol at index 2. Among equal names the lowest index wins.
    for (int i = 0; i < plugin.numParameters(); ++i)
        if (trimmedLower(plugin.parameterName(i)) == wanted)
            return i;
    for (int i = 0; i < plugin.numParameters(); ++i) {
        const std::string symbol = plugin.parameterSymbol(i);
        if (!symbol.empty() && trimmedLower(symbol) == wanted)
            return i;
    }
    return -1;
}

void applySettings(HostedPlugin& plugin, const std::vector<PluginSetting>& settings)
{
    // Each setting takes effect before the next is checked, so an error in the third leaves the
    // first two applied. The order counts: a program selected after a --param can overwrite its
    // value.
    for (const PluginSetting& setting : settings) {
        if (setting.kind == PluginSetting::Kind::Program) {
            if (setting.program >= plugin.numPrograms())
                failUsage("--program " + setting.text + ": the plug-in has " + std::to_string(plugin.numPrograms()) +
                          " programs (0 to " + std::to_string(plugin.numPrograms() - 1) + ")");
            plugin.selectProgram(static_cast<int>(setting.program));
            continue;
        }
        const std::string option = setting.kind == PluginSetting::Kind::Value ? "--value " : "--param ";
        int index = static_cast<int>(setting.parameterIndex);
        if (setting.parameterName.empty()) {
            if (setting.parameterIndex >= plugin.numParameters())
                failUsage(option + setting.text + ": no parameter " + std::to_string(setting.parameterIndex) + "; " +
                          parameterList(plugin));
        } else {
            index = findParameter(plugin, setting.parameterName);
            if (index < 0)
                failUsage(option + setting.text + ": no parameter named '" + setting.parameterName + "'; " +
                          parameterList(plugin));
        }
        if (setting.kind == PluginSetting::Kind::Parameter) {
            plugin.setNormalised(index, setting.value);
            continue;
        }
        plugin.setPlain(index, plainValue(plugin, index, setting));
    }
}
