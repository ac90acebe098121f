/*
 * Runs an audio file through a plug-in and writes the result as another audio file. runRender
 * checks the command line first, then opens the input, settles the output's format and path, and
 * only then loads the plug-in, so that the cheap refusals come first. Settings and scheduled
 * changes are given to the prepared plug-in before renderAudio moves the audio. The output is
 * written through an OutputFile and takes its place with commit, once the audio has been rendered
 * and the writer finished.
 */
#include "host/audio/audio_file.h"
#include "host/audio/channel_map.h"
#include "host/audio/render_engine.h"
#include "host/commands/arguments.h"
#include "host/commands/command.h"
#include "host/commands/plugin_options.h"
#include "host/formats/hosted_plugin.h"
#include "host/formats/vst2/vst2_host_callback.h"
#include "host/support/host_error.h"
#include "host/support/program_name.h"
#include "host/support/progress.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr std::string_view kUsage =
    "render PLUGIN INPUT OUTPUT [--program N] [--param I=V | --param NAME=V | --value NAME=V]... [--block N] [--rate HZ] "
    "[--tail SECONDS] [--at FRAME:I=V | --at FRAME:NAME=V]... [--accumulate] [--quiet]";

constexpr std::string_view kHelp = R"(
PLUGIN is a VST 2 library (.so, .dll), an LV2 bundle (.lv2) or plug-in URI, or a VST 3
bundle (.vst3). Runs INPUT (any file libsndfile reads: WAV, AIFF, FLAC, Ogg, MP3, ...; mono
or stereo) through the plug-in and writes OUTPUT in the format its extension names, among
those the installed libsndfile writes: .wav and .aiff as 32-bit float, .flac as 24-bit PCM,
.ogg (Vorbis), .opus and .mp3 at a high variable bit rate (Opus takes 8, 12, 16, 24 or
48 kHz only). Any other extension is refused with the list of those it can write. Without
an extension OUTPUT takes the input's format. The output appears only when complete; a
failed write leaves an existing OUTPUT as it was. An OUTPUT that is INPUT or PLUGIN, by any
name (a link, a hard link), is refused. A pipe or a device is written in place, never
replaced (a pipe takes .ogg and .opus, which need not go back to their start). An INPUT
that ends before its header says is rendered as far as it goes, with a warning.

  --program N       select program N
  --param I=V       set parameter I (index) to the normalised value V (0 to 1)
  --param NAME=V    the same by name, case-insensitive
  --value I=V       set parameter I to V in its own unit: an LV2 port's value, a VST 3
  --value NAME=V    plain value (VST 2 has none: the normalised value)
  --block N         frames per process call (default 512)
  --rate HZ         sample rate told to the plug-in and written to OUTPUT (default: the
                    input's); the audio is not resampled
  --tail SECONDS    append that much silence so feedback and grains ring out
  --at FRAME:I=V    set parameter I (or NAME) to the normalised V from that frame of the
                    output on, at its offset inside the block (VST 3 only)
  --accumulate      call process() on zeroed outputs instead of processReplacing()
  --quiet           no progress bar and no summary line

--program, --param and --value apply in the order given, after the plug-in is opened.
A mono file feeds every plug-in input; a stereo file feeds inputs 0 and 1 (a one-input
plug-in gets the mono mix); every plug-in output becomes a channel of OUTPUT.
)";

// --at FRAME:I=V and --at FRAME:NAME=V, each given to the plug-in for its frame.
void scheduleChanges(HostedPlugin& plugin, const ParsedArguments& parsed)
{
    for (const ParsedOption& option : parsed.options) {
        if (option.name != "--at")
            continue;
        // The first colon divides, so a name may hold more: '44100:Osc:Mix=0.5' is frame 44100,
        // parameter 'Osc:Mix', value 0.5.
        const std::size_t colon = option.value.find(':');
        if (colon == std::string::npos)
            failUsage("--at " + option.value + ": expected FRAME:I=V or FRAME:NAME=V");
        const long long frame = parseInteger("--at", option.value.substr(0, colon), 0, 1LL << 40);
        const PluginSetting setting = parseParameterSetting(option.value.substr(colon + 1));
        const int index = setting.parameterName.empty() ? static_cast<int>(setting.parameterIndex)
                                                        : findParameter(plugin, setting.parameterName);
        // One test covers both forms: findParameter gives -1 for an unknown name, and an index
        // from the text may be past the last parameter.
        if (index < 0 || index >= plugin.numParameters())
            failUsage("--at " + option.value + ": no such parameter");
        // A false result is taken to mean that the format cannot place changes inside a block; the
        // user is told, instead of the change being dropped.
        if (!plugin.scheduleNormalised(frame, index, setting.value))
            failUsage("--at: " + plugin.formatName() + " takes parameter changes only between blocks");
    }
}

int runRender(CommandArguments arguments)
{
    if (printHelpIfAsked(arguments, kUsage, kHelp))
        return kExitSuccess;
    const ParsedArguments parsed = parseArguments(arguments,
                                                  {{"--program", true},
                                                   {"--param", true},
                                                   {"--value", true},
                                                   {"--block", true},
                                                   {"--rate", true},
                                                   {"--tail", true},
                                                   {"--at", true},
                                                   {"--accumulate", false},
                                                   {"--quiet", false}},
                                                  3, 3);
    // Before any file is opened, so a malformed setting costs nothing.
    const std::vector<PluginSetting> settings = pluginSettings(parsed);
    RenderOptions options;
    if (const auto block = parsed.last("--block"))
        options.blockSize = static_cast<int>(parseInteger("--block", *block, 1, 1 << 20));
    // Left empty without --rate, as the default is the input's rate, known only once the file is
    // open.
    std::optional<double> rate;
    if (const auto text = parsed.last("--rate"))
        rate = static_cast<double>(parseInteger("--rate", *text, 1, 1'000'000));
    double tailSeconds = 0.0;
    if (const auto text = parsed.last("--tail"))
        tailSeconds = parseReal("--tail", *text, 0.0, 3600.0);
    options.accumulate = parsed.has("--accumulate");
    const bool quiet = parsed.has("--quiet");

    const std::filesystem::path pluginPath = parsed.positional[0];
    const std::filesystem::path inputPath = parsed.positional[1];
    const std::filesystem::path outputPath = parsed.positional[2];

    auto backend = makeDefaultAudioBackend();
    auto input = backend->openReader(inputPath);
    const AudioStreamInfo& inputInfo = input->info();
    // Before the plug-in runs, so that a name render cannot write costs nothing and leaves nothing.
    const AudioContainer container = chooseOutputContainer(outputPath, inputInfo.container, *backend);
    // The input and the plug-in are passed along as paths the output must not be, as the help
    // promises.
    OutputFile outputFile(outputPath, {inputPath, pluginPath});
    const double sampleRate = rate.value_or(static_cast<double>(inputInfo.sampleRate));
    // Rounded to the nearest frame: 2.5 seconds at 48,000 Hz are 120,000 frames. The longest tail
    // at the highest --rate, 3,600 seconds at 1,000,000 Hz, is 3.6 billion frames, more than a
    // signed 32-bit number holds, so the count is 64-bit.
    options.tailFrames = static_cast<std::int64_t>(std::llround(tailSeconds * sampleRate));

    Vst2HostContext host;
    std::unique_ptr<HostedPlugin> plugin = openPlugin(pluginPath.string(), host);
    // The writer needs the channel count, and the count depends on the plug-in, so the map comes
    // after openPlugin and before createWriter.
    const ChannelMap map = mapChannels(inputInfo.channels, plugin->numInputs(), plugin->numOutputs(),
                                       inputPath.string(), pluginPath.string());

    auto output = backend->createWriter(outputFile, container, map.outputChannels, static_cast<int>(sampleRate));

    // prepare comes first so that the settings reach a plug-in that already knows its rate and
    // block size.
    plugin->prepare(sampleRate, options.blockSize);
    applySettings(*plugin, settings);
    scheduleChanges(*plugin, parsed);
    // Only a notice: options.accumulate stays as it was. It goes to stderr, so stdout carries just
    // the summary.
    if (!quiet && !options.accumulate && !plugin->canReplace())
        std::fprintf(stderr, "%s render: the plug-in cannot replace; using process() on zeroed outputs\n",
                     std::string(programName()).c_str());

    ProgressBar progress(!quiet);
    const RenderResult result = renderAudio(*plugin, *input, *output, map, options, &progress);
    // Releases the plug-in now, while host still exists and before the output is committed, so a
    // crash in its teardown cannot follow a commit.
    plugin.reset();
    // finish before commit: the writer's last data has to be in the file before it takes OUTPUT's
    // place.
    output->finish();
    outputFile.commit();
    // Shown even with --quiet, and the exit status stays success: a shortened input still gives a
    // finished output of what was there.
    if (result.inputFrames < inputInfo.frames)
        std::fprintf(stderr, "%s render: warning: %s\n", std::string(programName()).c_str(),
                     cutShortWarning(inputPath.string(), inputInfo, result.inputFrames).c_str());
    if (!quiet)
        std::printf("%s\n", renderSummary(result.frames, sampleRate, result.wallSeconds).c_str());
    return kExitSuccess;
}

}  // namespace

extern const Command renderCommand{"render", kUsage, "run an audio file through a plug-in", runRender};
