/*
 * Runs the demo command: it synthesises a test signal, writes it as a WAV file and renders that
 * file through the plug-in once per factory setting. runDemo first tries the plug-in with a
 * throwaway instance, then makes the folder, the input and the outputs in turn. renderSetting
 * opens its own plug-in instance and its own reader for each setting instead of reusing the
 * previous ones. settingsFor translates the factory values into whichever unit the plug-in's
 * format takes. Each file is written in a fixed order: the writer's finish, then the OutputFile's
 * commit.
 */
#include "effect/factory_settings.h"
#include "host/audio/audio_file.h"
#include "host/audio/channel_map.h"
#include "host/audio/render_engine.h"
#include "host/commands/arguments.h"
#include "host/commands/command.h"
#include "host/commands/demo_signal.h"
#include "host/commands/plugin_options.h"
#include "host/formats/hosted_plugin.h"
#include "host/formats/vst2/vst2_host_callback.h"
#include "host/support/host_error.h"
#include "host/support/program_name.h"
#include "host/support/progress.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <system_error>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace {

constexpr std::string_view kUsage = "demo [PLUGIN] [--out DIR] [--quiet]";

constexpr std::string_view kHelp = R"(
Makes a short stereo test signal (plucked arpeggios over a bass line), writes it to
DIR/input.wav and renders it through the plug-in with a few settings that show what
Veltrana does, each to DIR/NAME.wav. PLUGIN is Veltrana in any of its formats (the VST 2
library, the LV2 bundle or its URI, the VST 3 bundle, the CLAP module): each renders the
same files. It defaults to the Veltrana.so built beside veltrana-host (build/Veltrana.so) or
installed with it (lib/vst/Veltrana.so); DIR defaults to demo-out.
)";

// The signal is generated, the plug-in prepared and the outputs written at this one rate, so they
// must all keep using it.
constexpr int kDemoRate = 44100;
constexpr double kDemoTailSeconds = 1.5;

// A normalised value at or next to p whose physical value a float holds exactly: the formats
// that take normalised values (VST 2, VST 3) play that physical value as a double, LV2 ports
// hold floats, so only such a value reaches every format's effect the same.
float floatExactNormalised(std::int32_t index, float p)
{
    float below = p, above = p;
    for (int step = 0; step < (1 << 16); ++step) {
        // In the first round both candidates are p itself; after that they move outwards one float
        // at a time, so the match found is the closest in float steps, the lower one winning a
        // tie.
        for (const float q : {below, above}) {
            const double x = toPhysical(index, q);
            // Holds when the double survives a trip through float: 0.5 does, 0.1 does not, as the
            // nearest float is about 0.100000001.
            if (static_cast<double>(static_cast<float>(x)) == x)
                return q;
        }
        // Stepping towards 0 and 1 stops at those values, so for a p between them no candidate
        // leaves the range.
        below = std::nextafter(below, 0.0f);
        above = std::nextafter(above, 1.0f);
    }
    // With no match in 65536 rounds p is used as it is, and the formats may then differ by a
    // rounding.
    return p;
}

// A factory setting's values as settings for the plug-in, so that every format's effect gets
// the same physical values: in the parameter's own unit where that unit is the physical one
// (LV2 ports, CLAP plain values), else as the normalised value that gives it (VST 2, VST 3).
// Both are written so that they read back as the same number.
std::vector<PluginSetting> settingsFor(HostedPlugin& plugin, const FactorySetting& setting)
{
    std::vector<PluginSetting> settings;
    for (std::int32_t c = 0; c < setting.numChanges; ++c) {
        const SettingChange& change = setting.changes[c];
        const ParameterInfo& info = kParameters[change.index];
        const float normalised = floatExactNormalised(change.index, toNormalised(change.index, change.physical));
        // Found by name, not by change.index, so the plug-in need not number its parameters as
        // kParameters does.
        const int index = findParameter(plugin, info.name);
        char value[40];
        // Matching range ends are taken as the sign that the plug-in's plain values are in the
        // physical unit. The index is tested first so that plainRange is not asked about a
        // parameter that was not found; that case takes the normalised branch.
        if (index >= 0 && plugin.plainRange(index).minimum == info.minimum &&
            plugin.plainRange(index).maximum == info.maximum) {
            // 17 significant digits bring back the same double; the normalised value below is a
            // float, for which 9 are enough.
            std::snprintf(value, sizeof value, "%.17g", toPhysical(change.index, normalised));
            settings.push_back(parseValueSetting(std::string(info.name) + "=" + value));
        } else {
            std::snprintf(value, sizeof value, "%.9g", static_cast<double>(normalised));
            settings.push_back(parseParameterSetting(std::string(info.name) + "=" + value));
        }
    }
    return settings;
}

// The first of these identity rows the plug-in gives, else empty.
std::string identityValue(HostedPlugin& plugin, std::initializer_list<std::string_view> keys)
{
    const auto rows = plugin.identityRows();
    // The order of the keys outranks that of the rows: for {"effect", "name"} an "effect" row wins
    // even if a "name" row comes before it.
    for (std::string_view key : keys)
        for (const auto& [name, value] : rows)
            if (name == key)
                return value;
    return {};
}

// Tries the folder above the running program's own, then the installed path relative to that
// program, then a path fixed at build time; the first that exists wins. For a program in build/bin
// the first try is build/Veltrana.so. Off Linux only the build-time path is tried, and if nothing
// is found the command fails.
std::filesystem::path defaultPlugin()
{
    // Passing an error_code makes exists return false instead of throwing when a path cannot be
    // examined.
    std::error_code error;
#if defined(__linux__)
    char self[4096];
    // readlink writes no terminating null, so one byte is held back for it. A failure gives -1 and
    // skips the places that depend on the program's own path.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        self[length] = '\0';
        const std::filesystem::path folder = std::filesystem::path(self).parent_path();
        const std::filesystem::path besideBuild = folder.parent_path() / "Veltrana.so";
        if (std::filesystem::exists(besideBuild, error))
            return besideBuild;
#ifdef VST2HOST_INSTALLED_PLUGIN
        // Folds away parts such as ".." by text alone, without consulting the disk.
        const std::filesystem::path installed = (folder / VST2HOST_INSTALLED_PLUGIN).lexically_normal();
        if (std::filesystem::exists(installed, error))
            return installed;
#endif
    }
#endif
#ifdef VST2HOST_DEFAULT_PLUGIN
    if (std::filesystem::exists(VST2HOST_DEFAULT_PLUGIN, error))
        return VST2HOST_DEFAULT_PLUGIN;
#endif
    failFile("no PLUGIN given and no Veltrana plug-in found beside " + std::string(programName()) + "; build it first");
}

void writeInput(AudioFileBackend& backend, const DemoSignal& signal, const std::filesystem::path& path,
                const std::filesystem::path& pluginPath)
{
    OutputFile file(path, {pluginPath});
    auto writer = backend.createWriter(file, AudioContainer::Wav, signal.channels, signal.sampleRate);
    // The vector holds two samples per stereo frame and the writer is given frames, hence the
    // halving.
    writer->write(signal.frames.data(), static_cast<std::int64_t>(signal.frames.size() / 2));
    writer->finish();
    file.commit();
}

struct DemoResult {
    std::int64_t frames;
    double wallSeconds;
    std::string shown;  // "NumVoices 2.000000, ..." as the plug-in displays the values
};

DemoResult renderSetting(AudioFileBackend& backend, const std::filesystem::path& pluginPath,
                         const std::filesystem::path& inputPath, const std::filesystem::path& outputPath,
                         const FactorySetting& setting, bool quiet)
{
    // Declared before the plug-in, so it is destroyed after it and still exists while the plug-in
    // shuts down.
    Vst2HostContext host;
    const std::unique_ptr<HostedPlugin> plugin = openPlugin(pluginPath.string(), host);
    auto input = backend.openReader(inputPath);
    // Has to come before the writer, which takes its channel count from the map.
    const ChannelMap map = mapChannels(input->info().channels, plugin->numInputs(), plugin->numOutputs(),
                                       inputPath.string(), pluginPath.string());
    OutputFile outputFile(outputPath, {inputPath, pluginPath});
    auto output = backend.createWriter(outputFile, AudioContainer::Wav, map.outputChannels, kDemoRate);
    RenderOptions options;
    // 1.5 s at 44100 Hz is 66150 frames.
    options.tailFrames = static_cast<std::int64_t>(kDemoTailSeconds * kDemoRate);
    // Uses the block size that renderAudio later gets through the same options, so the two cannot
    // disagree.
    plugin->prepare(kDemoRate, options.blockSize);
    const std::vector<PluginSetting> settings = settingsFor(*plugin, setting);
    applySettings(*plugin, settings);
    std::string shown;
    // The texts are read back from the plug-in after the settings were applied, so the line shows
    // what it reports, not what was sent.
    for (const PluginSetting& applied : settings) {
        const int index = findParameter(*plugin, applied.parameterName);
        if (!shown.empty())
            shown += ", ";
        const std::string display = plugin->parameterDisplay(index);
        shown += plugin->parameterName(index) + " " + display;
        // Some formats' texts carry their unit already ("60.8 ms").
        const std::string label = plugin->parameterLabel(index);
        if (!label.empty() && !display.ends_with(label))
            shown += " " + label;
    }
    ProgressBar progress(!quiet);
    const RenderResult result = renderAudio(*plugin, *input, *output, map, options, &progress);
    output->finish();
    // An exception from the render or from finish skips this, so only a completed render is
    // committed.
    outputFile.commit();
    return {result.frames, result.wallSeconds, shown};
}

int runDemo(CommandArguments arguments)
{
    if (printHelpIfAsked(arguments, kUsage, kHelp))
        return kExitSuccess;
    const ParsedArguments parsed = parseArguments(arguments, {{"--out", true}, {"--quiet", false}}, 0, 1);
    const bool quiet = parsed.has("--quiet");
    const std::filesystem::path pluginPath = parsed.positional.empty() ? defaultPlugin() : std::filesystem::path(parsed.positional[0]);
    const std::filesystem::path folder = parsed.last("--out").value_or("demo-out");

    {
        // Load once up front, so that a wrong plug-in fails before any file is written.
        Vst2HostContext host;
        const std::unique_ptr<HostedPlugin> probe = openPlugin(pluginPath.string(), host);
        // Uses the rate and block size of the real renders, so a plug-in that refuses them is also
        // caught here.
        probe->prepare(kDemoRate, RenderOptions{}.blockSize);
        if (!quiet)
            std::printf("%s demo: %s by %s (%s %s)\n", std::string(programName()).c_str(), identityValue(*probe, {"effect", "name"}).c_str(),
                        identityValue(*probe, {"vendor", "author"}).c_str(), probe->formatName().c_str(),
                        pluginPath.string().c_str());
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // create_directories reports no error for a folder that already exists; the second test
    // catches a path that is something other than a folder.
    if (error || !std::filesystem::is_directory(folder))
        failFile(folder.string() + ": cannot create the output folder" + (error ? " (" + error.message() + ")" : ""));

    auto backend = makeDefaultAudioBackend();
    const DemoSignal signal = makeDemoSignal(kDemoRate);
    const std::filesystem::path inputPath = folder / "input.wav";
    writeInput(*backend, signal, inputPath, pluginPath);
    if (!quiet)
        std::printf("  %-11s %-26s %.1f s stereo test signal at %d Hz: plucked arpeggios over a bass line "
                    "(A minor, F, C, G)\n",
                    "input", inputPath.string().c_str(), signal.seconds(), kDemoRate);

    std::int64_t frames = 0;
    double wallSeconds = 0.0;
    for (const FactorySetting& setting : kFactorySettings) {
        // The slug becomes the file name, so slugs must differ from each other and from "input",
        // which would name the test signal's own file.
        const std::filesystem::path outputPath = folder / (std::string(setting.slug) + ".wav");
        const DemoResult result = renderSetting(*backend, pluginPath, inputPath, outputPath, setting, quiet);
        frames += result.frames;
        wallSeconds += result.wallSeconds;
        if (!quiet)
            std::printf("  %-11s %-26s %s\n  %-11s %-26s %s\n", setting.slug, outputPath.string().c_str(),
                        setting.description, "", "", result.shown.c_str());
    }
    if (!quiet) {
        std::printf("%zu settings: %s\n", kFactorySettings.size(), renderSummary(frames, kDemoRate, wallSeconds).c_str());
        std::printf("files in %s/\n", folder.string().c_str());
    }
    return kExitSuccess;
}

}  // namespace

extern const Command demoCommand{"demo", kUsage, "render the bundled demo through the plug-in", runDemo};
