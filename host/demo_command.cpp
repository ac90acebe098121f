/*
 * Runs the demo command: it synthesises a test signal, saves it as input.wav and renders that file
 * once per factory setting, each into its own WAV in the output folder. The run first settles
 * which plug-in to use and loads it once as a probe, then creates the folder, writes the input and
 * loops over the settings. Every render reads the input back from disk and loads the plug-in anew,
 * so renders share only the input file, the audio backend and the running totals. Settings travel
 * as NAME=V text through the same parser as user-given ones.
 */
#include "effect/factory_settings.h"
#include "host/arguments.h"
#include "host/audio_file.h"
#include "host/channel_map.h"
#include "host/command.h"
#include "host/demo_signal.h"
#include "host/host_error.h"
#include "host/plugin.h"
#include "host/plugin_options.h"
#include "host/progress.h"
#include "host/render_engine.h"

#include <cstdio>
#include <system_error>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace {

constexpr std::string_view kUsage = "demo [PLUGIN] [--out DIR] [--quiet]";

constexpr std::string_view kHelp = R"(
Makes a short stereo test signal (plucked arpeggios over a bass line), writes it to
DIR/input.wav and renders it through the plug-in with a few settings that show what
Veltrana does, each to DIR/NAME.wav. PLUGIN defaults to the Veltrana.so built beside
vst2host (build/Veltrana.so) or installed with it (lib/vst/Veltrana.so); DIR defaults to
demo-out.
)";

constexpr int kDemoRate = 44100;
// Extra time rendered after the input ends, so notes still ringing are not cut off: 1.5 s at 44100
// Hz is 66150 frames.
constexpr double kDemoTailSeconds = 1.5;

// A factory setting's values as the VST 2 plug-in takes them: NAME=V with V the normalised
// value that gives the physical one, written so that it reads back as the same float.
std::vector<std::string> settingTexts(const FactorySetting& setting)
{
    std::vector<std::string> texts;
    for (std::int32_t c = 0; c < setting.numChanges; ++c) {
        // The same index picks the conversion and the name, so it must be a valid position in
        // kParameters.
        const SettingChange& change = setting.changes[c];
        char value[32];
        // Nine significant digits are enough for any float to survive the trip through text; the
        // longest such result, sign and exponent included, fits easily in 32 bytes.
        std::snprintf(value, sizeof value, "%.9g", static_cast<double>(toNormalised(change.index, change.physical)));
        texts.push_back(std::string(kParameters[change.index].name) + "=" + value);
    }
    return texts;
}

// Tries the build folder, then the installed place, then the path fixed at build time, and takes
// the first that exists. The first two are relative to the running program, not to the current
// directory, and need Linux.
std::filesystem::path defaultPlugin()
{
    // Passed to exists() so that a path that cannot be examined counts as absent and the search
    // goes on, instead of throwing.
    std::error_code error;
#if defined(__linux__)
    char self[4096];
    // readlink adds no terminator, so one byte is held back for the one written below. It returns
    // -1 on failure, which skips both lookups.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        self[length] = '\0';
        const std::filesystem::path folder = std::filesystem::path(self).parent_path();
        // One level above the program's folder: build/host/vst2host would look for
        // build/Veltrana.so.
        const std::filesystem::path besideBuild = folder.parent_path() / "Veltrana.so";
        if (std::filesystem::exists(besideBuild, error))
            return besideBuild;
#ifdef VST2HOST_INSTALLED_PLUGIN
        // Normalising removes any ".." steps, so /usr/bin joined with ../lib/x becomes /usr/lib/x
        // in messages.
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
    failFile("no PLUGIN given and no Veltrana plug-in found beside vst2host; build it first");
}

void writeInput(AudioFileBackend& backend, const DemoSignal& signal, const std::filesystem::path& path,
                const std::filesystem::path& pluginPath)
{
    OutputFile file(path, {pluginPath});
    auto writer = backend.createWriter(file, AudioContainer::Wav, signal.channels, signal.sampleRate);
    // The samples are interleaved left and right, and the writer counts frames: 88200 samples are
    // 44100 frames.
    writer->write(signal.frames.data(), static_cast<std::int64_t>(signal.frames.size() / 2));
    // The writer has to finish the WAV before the file is committed; an exception earlier on skips
    // both.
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
    // Declared before the plug-in, which is built on it, so that it is destroyed after it.
    HostContext host;
    Plugin plugin(pluginPath, host);
    auto input = backend.openReader(inputPath);
    // Needed before the writer is made, since the map decides how many channels the output has.
    const ChannelMap map = mapChannels(input->info().channels, plugin.effect().numInputs,
                                       plugin.effect().numOutputs, inputPath.string(), pluginPath.string());
    OutputFile outputFile(outputPath, {inputPath, pluginPath});
    auto output = backend.createWriter(outputFile, AudioContainer::Wav, map.outputChannels, kDemoRate);
    RenderOptions options;
    options.tailFrames = static_cast<std::int64_t>(kDemoTailSeconds * kDemoRate);
    plugin.open();
    plugin.setSampleRate(kDemoRate);
    plugin.setBlockSize(options.blockSize);
    std::vector<PluginSetting> settings;
    std::string shown;
    // Each setting is applied and read back before the next, so the shown text is the plug-in's
    // own display of the value just set, not the number sent.
    for (const std::string& text : settingTexts(setting)) {
        settings.push_back(parseParameterSetting(text));
        applySettings(plugin, {settings.back()});
        const VstInt32 index = findParameter(plugin, settings.back().parameterName);
        if (!shown.empty())
            shown += ", ";
        shown += plugin.parameterName(index) + " " + plugin.parameterDisplay(index);
        const std::string label = plugin.parameterLabel(index);
        if (!label.empty())
            shown += " " + label;
    }
    ProgressBar progress(!quiet);
    const RenderResult result = renderAudio(plugin, *input, *output, map, options, &progress);
    plugin.close();
    output->finish();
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
        HostContext host;
        // Lives only in this block: the probe is gone before the first render loads its own
        // instance.
        Plugin probe(pluginPath, host);
        probe.open();
        if (!quiet)
            std::printf("vst2host demo: %s by %s (%s)\n", probe.effectName().c_str(), probe.vendorString().c_str(),
                        pluginPath.string().c_str());
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // An existing folder is no error to create_directories; the second test also catches a path
    // that is something other than a folder.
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

    // Totals over all settings. They can be summed because every render runs at kDemoRate: two of
    // 441000 frames taking 0.1 s each count as 20 s of audio in 0.2 s.
    std::int64_t frames = 0;
    double wallSeconds = 0.0;
    for (const FactorySetting& setting : kFactorySettings) {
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

// A const object at namespace scope is private to its source file by default; extern makes it
// linkable from others, while runDemo stays reachable only through it.
extern const Command demoCommand{"demo", kUsage, "render the bundled demo through the plug-in", runDemo};
