/*
 * Prints what a plug-in says about itself, as aligned text or as one JSON object. runInfo opens
 * the plug-in, applies the settings and has gather copy the plug-in's answers into a PluginReport,
 * which printText or printJson then writes out. Both printers also read the effect structure
 * directly for its ID, flags and counts, so the plug-in must stay open until printing is done.
 */
#include "host/arguments.h"
#include "host/command.h"
#include "host/host_error.h"
#include "host/json_writer.h"
#include "host/plugin.h"
#include "host/plugin_options.h"
#include "host/text_columns.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kUsage = "info PLUGIN [--program N] [--param I=V | --param NAME=V]... [--json]";

constexpr std::string_view kHelp = R"(
Loads the plug-in, opens it (44,100 Hz, blocks of 512), applies --program and --param in
the order given and prints its identity, channel counts, flags, parameters (index, name,
label, normalised value, display text), programs and the automation it reported.
  --json    the same as one JSON object
)";

struct ParameterRow {
    VstInt32 index;
    std::string name, label, display;
    float value;
};

// Holds copies of the plug-in's answers, so both output forms show the same values and printing
// does not ask for them again.
struct PluginReport {
    std::string effect, vendor, product;
    VstInt32 vendorVersion = 0, vstVersion = 0, category = 0, currentProgram = 0;
    std::vector<ParameterRow> parameters;
    std::vector<std::string> programs;
    std::vector<AutomationEvent> automation;
};

PluginReport gather(Plugin& plugin)
{
    PluginReport report;
    report.effect = plugin.effectName();
    report.vendor = plugin.vendorString();
    report.product = plugin.productString();
    report.vendorVersion = plugin.vendorVersion();
    report.vstVersion = plugin.vstVersion();
    report.category = plugin.category();
    // Read before the program loop, which compares against it to decide where the fallback name
    // applies.
    report.currentProgram = plugin.currentProgram();
    for (VstInt32 i = 0; i < plugin.numParameters(); ++i)
        report.parameters.push_back({i, plugin.parameterName(i), plugin.parameterLabel(i), plugin.parameterDisplay(i),
                                     plugin.parameter(i)});
    for (VstInt32 i = 0; i < plugin.numPrograms(); ++i) {
        std::string name = plugin.programName(i);
        if (name.empty() && i == report.currentProgram)
            name = plugin.currentProgramName();  // plug-ins without indexed names still name the current one
        report.programs.push_back(name);
    }
    // Taken last, so the list also holds automation the plug-in reported while it was being
    // queried above.
    report.automation = plugin.host().automationEvents();
    return report;
}

std::string uniqueIdValue(const AEffect& effect) { return std::to_string(effect.uniqueID); }

void printText(const Plugin& plugin, const PluginReport& report)
{
    const AEffect& e = plugin.effect();
    std::printf("%s\n", plugin.path().string().c_str());
    std::printf("  effect         %s\n", report.effect.c_str());
    std::printf("  vendor         %s\n", report.vendor.c_str());
    std::printf("  product        %s\n", report.product.c_str());
    std::printf("  unique ID      '%s' = %s (bytes in memory: '%s')\n", fourCharText(e.uniqueID).c_str(),
                uniqueIdValue(e).c_str(), fourCharMemoryText(e.uniqueID).c_str());
    std::printf("  version        %d (vendor version %d)\n", e.version, report.vendorVersion);
    std::printf("  VST version    %d\n", report.vstVersion);
    std::printf("  category       %s (%d)\n", categoryName(report.category).c_str(), report.category);
    std::printf("  inputs         %d\n", e.numInputs);
    std::printf("  outputs        %d\n", e.numOutputs);
    std::printf("  parameters     %d\n", e.numParams);
    std::printf("  programs       %d\n", e.numPrograms);
    std::string flags;
    // Each name brings its own leading space, which is why the format below has none after the
    // colon and " none" starts with one.
    for (const std::string& name : flagNames(e.flags))
        flags += " " + name;
    std::printf("  flags          %d:%s\n", e.flags, flags.empty() ? " none" : flags.c_str());
    std::printf("  initial delay  %d samples\n", e.initialDelay);

    // Columns as wide as their widest text, at least as before, measured as a terminal shows them.
    std::size_t nameWidth = 16, labelWidth = 10;
    // The minimum widths are 16 and 10 columns; a name 20 columns wide moves the whole name column
    // to 20.
    for (const ParameterRow& row : report.parameters) {
        nameWidth = std::max(nameWidth, displayWidth(row.name));
        labelWidth = std::max(labelWidth, displayWidth(row.label));
    }
    // The name and label are padded by padToWidth, because printf's field width counts bytes and
    // would misalign text with multi-byte characters. The index and value are padded by printf
    // itself.
    std::printf("\nparameters\n  %-5s %s %s %-12s %s\n", "index", padToWidth("name", nameWidth).c_str(),
                padToWidth("label", labelWidth).c_str(), "value", "display");
    // Values go through jsonFloat here too, so text and JSON output spell a number the same way.
    for (const ParameterRow& row : report.parameters)
        std::printf("  %-5d %s %s %-12s %s\n", row.index, padToWidth(row.name, nameWidth).c_str(),
                    padToWidth(row.label, labelWidth).c_str(), jsonFloat(row.value).c_str(), row.display.c_str());

    std::printf("\nprograms (* current)\n");
    // The position in the list is the program's index, as gather adds one entry per program, even
    // one with an empty name.
    for (std::size_t i = 0; i < report.programs.size(); ++i)
        std::printf("  %c %-4zu %s\n", static_cast<VstInt32>(i) == report.currentProgram ? '*' : ' ', i,
                    report.programs[i].c_str());

    if (report.automation.empty()) {
        std::printf("\nautomation received: none\n");
    } else {
        std::printf("\nautomation received\n");
        for (const AutomationEvent& event : report.automation)
            std::printf("  #%llu parameter %d = %s\n", static_cast<unsigned long long>(event.sequence), event.index,
                        jsonFloat(event.value).c_str());
    }
}

void printJson(const Plugin& plugin, const PluginReport& report)
{
    const AEffect& e = plugin.effect();
    std::string out = "{";
    // Adds one member to the object. The value must already be valid JSON, since only the name is
    // quoted here. The opening brace makes the length 1, so anything longer means a member came
    // before and a comma is due.
    auto field = [&out](std::string_view name, const std::string& value) {
        if (out.size() > 1)
            out += ",";
        out += jsonString(name) + ":" + value;
    };
    // Widening to long long lets one helper serve all the integer fields.
    auto number = [](long long value) { return std::to_string(value); };
    field("path", jsonString(plugin.path().string()));
    field("effect", jsonString(report.effect));
    field("vendor", jsonString(report.vendor));
    field("product", jsonString(report.product));
    field("uniqueID", jsonString(fourCharText(e.uniqueID)));
    field("uniqueIDValue", uniqueIdValue(e));
    field("uniqueIDBytes", jsonString(fourCharMemoryText(e.uniqueID)));
    field("version", number(e.version));
    field("vendorVersion", number(report.vendorVersion));
    field("vstVersion", number(report.vstVersion));
    field("category", number(report.category));
    field("categoryName", jsonString(categoryName(report.category)));
    field("flags", number(e.flags));
    // The arrays below use the same test as field: a string still only "[" long has no element yet
    // and takes no comma. An empty list comes out as "[]".
    std::string names = "[";
    for (const std::string& name : flagNames(e.flags))
        names += (names.size() > 1 ? "," : "") + jsonString(name);
    field("flagNames", names + "]");
    field("numInputs", number(e.numInputs));
    field("numOutputs", number(e.numOutputs));
    field("numParams", number(e.numParams));
    field("numPrograms", number(e.numPrograms));
    field("initialDelay", number(e.initialDelay));
    field("currentProgram", number(report.currentProgram));
    std::string parameters = "[";
    for (const ParameterRow& row : report.parameters) {
        if (parameters.size() > 1)
            parameters += ",";
        parameters += "{\"index\":" + number(row.index) + ",\"name\":" + jsonString(row.name) +
                      ",\"label\":" + jsonString(row.label) + ",\"value\":" + jsonFloat(row.value) +
                      ",\"display\":" + jsonString(row.display) + "}";
    }
    field("parameters", parameters + "]");
    std::string programs = "[";
    for (std::size_t i = 0; i < report.programs.size(); ++i) {
        if (programs.size() > 1)
            programs += ",";
        programs += "{\"index\":" + number(static_cast<long long>(i)) + ",\"name\":" + jsonString(report.programs[i]) + "}";
    }
    field("programs", programs + "]");
    // Events keep the order in which the host context returned them; their sequence number appears
    // only in the text form.
    std::string automation = "[";
    for (const AutomationEvent& event : report.automation) {
        if (automation.size() > 1)
            automation += ",";
        automation += "{\"index\":" + number(event.index) + ",\"value\":" + jsonFloat(event.value) + "}";
    }
    field("automation", automation + "]");
    out += "}\n";
    // The object is built whole and written in one call, so a failure while building it leaves no
    // partial JSON on standard output.
    std::fputs(out.c_str(), stdout);
}

// The command line is dealt with before the plug-in is loaded, so asking for help or giving a bad
// option never runs plug-in code.
int runInfo(CommandArguments arguments)
{
    if (printHelpIfAsked(arguments, kUsage, kHelp))
        return kExitSuccess;
    // The flag beside each option says whether it takes a value: --program and --param do, --json
    // does not. Exactly one positional argument, the plug-in, is accepted, which is what makes
    // positional[0] valid below.
    const ParsedArguments parsed =
        parseArguments(arguments, {{"--program", true}, {"--param", true}, {"--json", false}}, 1, 1);
    const std::vector<PluginSetting> settings = pluginSettings(parsed);
    // Declared before the plug-in, so it is destroyed after it; the plug-in is given this context
    // and gather reads the automation from it.
    HostContext host;
    Plugin plugin(parsed.positional[0], host);
    plugin.open();
    plugin.setSampleRate(44100.0);
    plugin.setBlockSize(512);
    // Applied after opening and before gather, so the report shows the values, display texts and
    // current program that result from the settings.
    applySettings(plugin, settings);
    const PluginReport report = gather(plugin);
    if (parsed.has("--json"))
        printJson(plugin, report);
    else
        printText(plugin, report);
    // Closed only after printing, since both printers still read the effect structure.
    plugin.close();
    return kExitSuccess;
}

}  // namespace

// A const object at namespace scope has internal linkage by default; extern makes this one visible
// to the code that lists the commands.
extern const Command infoCommand{"info", kUsage, "show a plug-in's identity, parameters and programs", runInfo};
