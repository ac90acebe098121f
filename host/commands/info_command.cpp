/*
 * Implements the info command: it opens one plug-in, applies the settings from the command line
 * and prints what the plug-in says of itself, as text or as JSON. runInfo drives the steps, gather
 * copies the answers into a PluginReport, and printText or printJson writes it out. The report
 * also tells which programs stay silent, found by running a test tone through each. That trial
 * changes the selected program, so parameters, automation and the saved state are taken before it.
 * The printers still ask the plug-in for its location and identity.
 */
#include "host/commands/arguments.h"
#include "host/commands/command.h"
#include "host/commands/plugin_options.h"
#include "host/formats/hosted_plugin.h"
#include "host/formats/vst2/vst2_host_callback.h"
#include "host/support/host_error.h"
#include "host/support/json_writer.h"
#include "host/support/text_columns.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kUsage =
    "info PLUGIN [--state FILE] [--program N] [--param I=V | --param NAME=V | --value NAME=V]... "
    "[--save-state FILE] [--json]";

constexpr std::string_view kHelp = R"(
Loads the plug-in (a VST 2 library, an LV2 bundle or URI, or a VST 3 bundle), opens it
(44,100 Hz, blocks of 512), applies --program, --param and --value in the order given and
prints its identity, channel counts, flags, parameters (index, name, label, value as the
format stores it: normalised for VST 2 and VST 3, the port's value for LV2, the plain value
for CLAP; display text; the columns give values to a float's precision, --json in full),
programs and the automation it reported. A program marked "silent" gives no output for a
test tone of a second (Veltrana's programs 1 to 7 are its factory "Init" programs: no
voices at 100 % wet, silent by design). --param and --value as for render.
  --state FILE       first load the plug-in's state from FILE (the bytes a host saved for
                     it, or --save-state wrote); VST 3 and CLAP
  --save-state FILE  after the settings, write the plug-in's state to FILE
  --json             the same as one JSON object
)";

// One parameter as the plug-in gave it when the report was taken. gather fills it by position, so
// the order of the fields here must match its braces.
struct ParameterRow {
    int index;
    std::string name, label, display;
    double value;
};

struct PluginReport {
    int currentProgram = 0;
    std::vector<ParameterRow> parameters;
    std::vector<std::string> programs;
    std::vector<bool> silentPrograms;  // one per program, or empty when they were not tried
    std::vector<AutomationEvent> automation;
};

// Below -120 dBFS a tone is gone.
constexpr float kSilence = 1e-6f;
// 87 blocks of 512 are 44,544 frames, about 1.01 seconds at 44,100 Hz. The block size is the one
// runInfo gives to prepare, and the two must stay in step.
constexpr int kProbeBlock = 512;
// Long enough for a delay or grain of 300 ms to have spoken.
constexpr int kProbeBlocks = 87;
// Plug-ins with long preset lists are not tried: info would take too long.
constexpr int kMostProgramsProbed = 128;
constexpr int kMostProbeChannels = 64;

// The loudest output sample the current settings give for a 440 Hz tone at half scale on
// every input, over a second at 44.1 kHz, from a fresh start of processing.
float peakForTestTone(HostedPlugin& plugin)
{
    const int inputs = plugin.numInputs(), outputs = plugin.numOutputs();
    std::vector<float> tone(kProbeBlock);
    std::vector<std::vector<float>> out(static_cast<std::size_t>(outputs), std::vector<float>(kProbeBlock));
    // All inputs share the one tone buffer, which is filled afresh before each call. With no
    // inputs the list is empty and the plug-in must sound by itself to count as heard.
    std::vector<float*> inputPointers(static_cast<std::size_t>(inputs), tone.data());
    std::vector<float*> outputPointers;
    for (std::vector<float>& channel : out)
        outputPointers.push_back(channel.data());
    // A plug-in that cannot replace adds to the outputs it is given, which start at zero.
    const bool accumulate = !plugin.canReplace();
    constexpr double kRadiansPerFrame = 2.0 * 3.141592653589793 * 440.0 / 44100.0;
    float peak = 0.0f;
    // Counts on across blocks, so that the sine keeps its phase from one block to the next;
    // restarting it at zero each time would put a jump at the block edges.
    long long frame = 0;
    plugin.startProcessing();
    for (int block = 0; block < kProbeBlocks; ++block) {
        for (float& sample : tone)
            sample = 0.5f * static_cast<float>(std::sin(kRadiansPerFrame * static_cast<double>(frame++)));
        for (std::vector<float>& channel : out)
            std::fill(channel.begin(), channel.end(), 0.0f);
        plugin.process(inputPointers.data(), outputPointers.data(), kProbeBlock, accumulate);
        // A NaN counts as infinitely loud: std::max(peak, NaN) would return peak and hide it. Once
        // peak is infinite, a later ordinary sample leaves it so.
        for (const std::vector<float>& channel : out)
            for (float sample : channel)
                peak = std::isnan(sample) ? std::numeric_limits<float>::infinity() : std::max(peak, std::fabs(sample));
    }
    plugin.stopProcessing();
    return peak;
}

// Which programs are silent for the test tone, each tried from a fresh start; empty when the
// plug-in has too many programs or channels to try, or refuses processing. Leaves the last
// program tried selected: the report is taken before.
std::vector<bool> silentPrograms(HostedPlugin& plugin, int numPrograms)
{
    if (numPrograms > kMostProgramsProbed || plugin.numOutputs() < 1 || plugin.numOutputs() > kMostProbeChannels ||
        plugin.numInputs() < 0 || plugin.numInputs() > kMostProbeChannels)
        return {};
    std::vector<bool> silent;
    try {
        for (int program = 0; program < numPrograms; ++program) {
            plugin.selectProgram(program);
            silent.push_back(peakForTestTone(plugin) < kSilence);
        }
    } catch (const HostError&) {
        // Drops the marks gathered so far, so the result covers the programs from first to last or
        // is empty. Other exceptions pass through to the caller; after a HostError info still
        // prints the rest of its report.
        return {};
    }
    return silent;
}

// Reads the report in an order that matters: current program, parameters and automation come
// first, because silentPrograms then selects program after program and may raise further
// automation.
PluginReport gather(HostedPlugin& plugin, Vst2HostContext& host)
{
    PluginReport report;
    report.currentProgram = plugin.currentProgram();
    for (int i = 0; i < plugin.numParameters(); ++i)
        report.parameters.push_back({i, plugin.parameterName(i), plugin.parameterLabel(i), plugin.parameterDisplay(i),
                                     plugin.nativeValue(i)});
    for (int i = 0; i < plugin.numPrograms(); ++i)
        report.programs.push_back(plugin.programListName(i));
    report.automation = host.automationEvents();
    report.silentPrograms = silentPrograms(plugin, static_cast<int>(report.programs.size()));
    return report;
}

// Parameter values in full, as the format has them: VST 2 floats keep their float digits.
std::string valueText(const HostedPlugin& plugin, double value)
{
    return plugin.formatName() == "VST 2" ? jsonFloat(static_cast<float>(value)) : jsonDouble(value);
}

// The size check makes an untried plug-in, whose list is empty, read as not silent.
bool isSilent(const PluginReport& report, std::size_t program)
{
    return program < report.silentPrograms.size() && report.silentPrograms[program];
}

void printText(HostedPlugin& plugin, const PluginReport& report)
{
    std::printf("%s\n", plugin.location().c_str());
    for (const auto& [label, value] : plugin.identityRows())
        std::printf("  %-14s %s\n", label.c_str(), value.c_str());

    // Columns as wide as their widest text, at least as before, measured as a terminal shows them.
    std::size_t nameWidth = 16, labelWidth = 10, valueWidth = 12;
    for (const ParameterRow& row : report.parameters) {
        nameWidth = std::max(nameWidth, displayWidth(row.name));
        labelWidth = std::max(labelWidth, displayWidth(row.label));
        valueWidth = std::max(valueWidth, columnNumber(row.value).size());
    }
    std::printf("\nparameters\n  %-5s %s %s %s %s\n", "index", padToWidth("name", nameWidth).c_str(),
                padToWidth("label", labelWidth).c_str(), padToWidth("value", valueWidth).c_str(), "display");
    for (const ParameterRow& row : report.parameters)
        std::printf("  %-5d %s %s %s %s\n", row.index, padToWidth(row.name, nameWidth).c_str(),
                    padToWidth(row.label, labelWidth).c_str(), padToWidth(columnNumber(row.value), valueWidth).c_str(),
                    row.display.c_str());

    std::size_t programWidth = 0;
    for (const std::string& name : report.programs)
        programWidth = std::max(programWidth, displayWidth(name));
    std::printf("\nprograms (* current)\n");
    for (std::size_t i = 0; i < report.programs.size(); ++i) {
        // Names are padded just where the mark follows, so that the marks line up. The temporary
        // string behind c_str() lives until the end of the printf statement, so the pointer stays
        // valid for the call.
        const bool silent = isSilent(report, i);
        std::printf("  %c %-4zu %s\n", static_cast<int>(i) == report.currentProgram ? '*' : ' ', i,
                    silent ? (padToWidth(report.programs[i], programWidth) + "  (silent)").c_str()
                           : report.programs[i].c_str());
    }
    if (std::find(report.silentPrograms.begin(), report.silentPrograms.end(), true) != report.silentPrograms.end())
        std::printf("  (silent): selected, it gives no output for a test tone\n");

    if (report.automation.empty()) {
        std::printf("\nautomation received: none\n");
    } else {
        std::printf("\nautomation received\n");
        for (const AutomationEvent& event : report.automation)
            std::printf("  #%llu parameter %d = %s\n", static_cast<unsigned long long>(event.sequence), event.index,
                        jsonFloat(event.value).c_str());
    }
}

// Builds the whole object in one string and writes it at the end, so an exception on the way
// leaves no half-printed JSON on stdout.
void printJson(HostedPlugin& plugin, const PluginReport& report)
{
    std::string out = "{";
    // The value has to be JSON already: field quotes the name, not the value. A length over 1
    // means that something follows the opening brace, so a comma is due; the arrays below use the
    // same test.
    auto field = [&out](std::string_view name, const std::string& value) {
        if (out.size() > 1)
            out += ",";
        out += jsonString(name) + ":" + value;
    };
    auto number = [](long long value) { return std::to_string(value); };
    field("path", jsonString(plugin.location()));
    field("format", jsonString(plugin.formatName()));
    for (const auto& [name, value] : plugin.identityJson())
        field(name, value);
    field("currentProgram", number(report.currentProgram));
    std::string parameters = "[";
    for (const ParameterRow& row : report.parameters) {
        if (parameters.size() > 1)
            parameters += ",";
        parameters += "{\"index\":" + number(row.index) + ",\"name\":" + jsonString(row.name) +
                      ",\"label\":" + jsonString(row.label) + ",\"value\":" + valueText(plugin, row.value) +
                      ",\"display\":" + jsonString(row.display) + "}";
    }
    field("parameters", parameters + "]");
    std::string programs = "[";
    for (std::size_t i = 0; i < report.programs.size(); ++i) {
        if (programs.size() > 1)
            programs += ",";
        programs += "{\"index\":" + number(static_cast<long long>(i)) + ",\"name\":" + jsonString(report.programs[i]);
        // Left out, not false, when the programs were not tried, so that a reader can tell "heard"
        // from "unknown".
        if (i < report.silentPrograms.size())
            programs += std::string(",\"silent\":") + (report.silentPrograms[i] ? "true" : "false");
        programs += "}";
    }
    field("programs", programs + "]");
    std::string automation = "[";
    for (const AutomationEvent& event : report.automation) {
        if (automation.size() > 1)
            automation += ",";
        automation += "{\"index\":" + number(event.index) + ",\"value\":" + jsonFloat(event.value) + "}";
    }
    field("automation", automation + "]");
    out += "}\n";
    std::fputs(out.c_str(), stdout);
}

std::vector<std::uint8_t> readState(const std::string& path)
{
    // Binary mode keeps the bytes as they are on Windows, where text mode would alter line ends.
    // An empty file gives an empty vector, not an error.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        failFile(path + ": cannot read the state file");
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeState(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing first pushes buffered bytes out, so a full disk shows here and not unseen in the
    // destructor. A failed open or write has set the stream's error state and ends here too.
    if (!file.flush())
        failFile(path + ": cannot write the state file");
}

int runInfo(CommandArguments arguments)
{
    if (printHelpIfAsked(arguments, kUsage, kHelp))
        return kExitSuccess;
    const ParsedArguments parsed =
        parseArguments(arguments,
                       {{"--program", true}, {"--param", true}, {"--value", true}, {"--state", true},
                        {"--save-state", true}, {"--json", false}},
                       1, 1);
    const std::vector<PluginSetting> settings = pluginSettings(parsed);
    std::vector<std::uint8_t> state;
    // Read before the plug-in is opened, so that a wrong path fails without loading anything.
    if (const auto path = parsed.last("--state"))
        state = readState(std::string(*path));
    // The plug-in is opened with this context, so the context is declared first and destroyed
    // last.
    Vst2HostContext host;
    const std::unique_ptr<HostedPlugin> plugin = openPlugin(std::string(parsed.positional[0]), host);
    plugin->prepare(44100.0, 512);
    // State first, then settings: the options on the command line adjust the loaded state rather
    // than being replaced by it.
    if (parsed.has("--state"))
        plugin->loadState(state);
    applySettings(*plugin, settings);
    // Saved before gather, whose trial leaves another program selected. saveState runs before
    // writeState opens the file, so if it throws, an existing file is untouched.
    if (const auto path = parsed.last("--save-state"))
        writeState(std::string(*path), plugin->saveState());
    const PluginReport report = gather(*plugin, host);
    if (parsed.has("--json"))
        printJson(*plugin, report);
    else
        printText(*plugin, report);
    return kExitSuccess;
}

}  // namespace

// A const object at namespace scope is private to its source file unless declared extern, so the
// word is needed for other files to refer to infoCommand.
extern const Command infoCommand{"info", kUsage, "show a plug-in's identity, parameters and programs", runInfo};
