/*
 * Runs test signals through a plug-in behind the format-neutral HostedPlugin interface and judges
 * how it copes with denormal and non-finite input. The render functions that prepare the plug-in
 * meet in renderAt, which sets the rate and block size and passes on to renderPrepared for the
 * start, the block loop and the stop. Instances come from a factory that also holds the host
 * context they were opened with. NativeScale stands apart from rendering: it probes how a plug-in
 * reports its values, then converts between plain and native ones.
 */
#include "host/validate/hosted_checks.h"

#include "host/formats/vst2/vst2_host_callback.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr std::size_t kShortestAnnouncedBlock = 512;

AudioBlock renderAt(HostedPlugin& plugin, const AudioBlock& input, std::size_t frames, std::size_t block, double rate,
                    bool inPlace);

}  // namespace

HostedFactory hostedFactory(const ValidationOptions& options)
{
    const std::string name = options.plugin.string();
    // The lambda holds this shared pointer, so the context lives as long as any copy of the
    // factory.
    auto host = std::make_shared<Vst2HostContext>();
    return [name, host] { return openPlugin(name, *host); };
}

// Input channels are filled by wrapping round: with a stereo signal, four inputs get channels 0,
// 1, 0, 1, and a single input gets channel 0 alone. The signal needs at least one channel if the
// plug-in has inputs, because of the modulo.
AudioBlock renderFreshHosted(const HostedFactory& make, const AudioBlock& stereo)
{
    std::unique_ptr<HostedPlugin> plugin = make();
    AudioBlock input(plugin->numInputs(), stereo.frames());
    for (int c = 0; c < input.channels(); ++c)
        input.channel(c) = stereo.channel(c % stereo.channels());
    return renderHosted(*plugin, input, stereo.frames(), 512);
}

AudioBlock hostedSignal(HostedPlugin& plugin, std::size_t frames, std::uint32_t seed)
{
    // A plug-in without inputs still gets a block with the frame count, just no channels.
    if (plugin.numInputs() == 0)
        return AudioBlock(0, frames);
    return makeSignal(plugin.numInputs(), frames, kHostedRate, seed);
}

AudioBlock renderHosted(HostedPlugin& plugin, const AudioBlock& input, std::size_t frames, std::size_t block,
                        bool inPlace)
{
    return renderAt(plugin, input, frames, block, kHostedRate, inPlace);
}

AudioBlock renderHostedAt(HostedPlugin& plugin, const AudioBlock& input, std::size_t frames, std::size_t block,
                          double rate)
{
    return renderAt(plugin, input, frames, block, rate, false);
}

// Sets each parameter to its plain maximum and reads it back: with a range of 0 to 10, reading 10
// means plain values and reading 1 means normalised ones. The plug-in's parameters change during
// the probe, and each is put back before the next.
NativeScale::NativeScale(HostedPlugin& plugin)
{
    for (int i = 0; i < plugin.numParameters(); ++i) {
        const ParameterRange range = plugin.plainRange(i);
        const double before = plugin.nativeValue(i);
        plugin.setPlain(i, range.maximum);
        const double atMaximum = plugin.nativeValue(i);
        // Both vectors must have their entry for i before set() runs below, since set() looks up
        // normalised[i].
        ranges.push_back(range);
        // A plain range of 0 to 1 reads the same either way.
        normalised.push_back(std::fabs(atMaximum - range.maximum) > 1e-9 * std::max(1.0, std::fabs(range.maximum)));
        set(plugin, i, before);
    }
}

double NativeScale::expected(int index, double plain) const
{
    const ParameterRange& r = ranges[static_cast<std::size_t>(index)];
    if (!normalised[static_cast<std::size_t>(index)])
        return plain;
    // For a range of 20 to 120, plain 70 gives 50 / 100 = 0.5. An empty range gives 0 instead of
    // dividing by zero.
    return r.maximum > r.minimum ? (plain - r.minimum) / (r.maximum - r.minimum) : 0.0;
}

void NativeScale::set(HostedPlugin& plugin, int index, double native) const
{
    if (normalised[static_cast<std::size_t>(index)])
        plugin.setNormalised(index, native);
    else
        plugin.setPlain(index, native);
}

double NativeScale::span(int index) const
{
    const ParameterRange& r = ranges[static_cast<std::size_t>(index)];
    return normalised[static_cast<std::size_t>(index)] ? 1.0 : r.maximum - r.minimum;
}

namespace {

// A block of 64 is announced as 512, one of 1024 as 1024; the blocks processed keep the size asked
// for.
AudioBlock renderAt(HostedPlugin& plugin, const AudioBlock& input, std::size_t frames, std::size_t block, double rate,
                    bool inPlace)
{
    // Hosts announce a period and may run shorter blocks within it; none announces a largest
    // block of 1 frame, which some plug-ins rightly refuse to be made for.
    plugin.prepare(rate, static_cast<int>(std::max<std::size_t>(block, kShortestAnnouncedBlock)));
    return renderPrepared(plugin, input, frames, block, inPlace);
}

}  // namespace

// The input is copied because in-place processing overwrites it. `block` must be above 0 or the
// loop never advances, and `input` must hold at least `frames` frames. In place, a sample the
// plug-in leaves unwritten keeps its input value, so the NaN marking works only with separate
// outputs.
AudioBlock renderPrepared(HostedPlugin& plugin, const AudioBlock& input, std::size_t frames, std::size_t block,
                          bool inPlace, const std::function<void()>& afterBlock)
{
    usePlainFloatingPointMode();
    plugin.startProcessing();
    AudioBlock in = input;
    AudioBlock out(plugin.numOutputs(), frames, std::numeric_limits<float>::quiet_NaN());
    for (std::size_t start = 0; start < frames; start += block) {
        // The last block takes what is left: 1000 frames in blocks of 512 run as 512 and 488.
        const std::size_t n = std::min(block, frames - start);
        float** inputs = in.pointers(start);
        plugin.process(inputs, inPlace ? inputs : out.pointers(start), static_cast<int>(n), false);
        if (afterBlock)
            afterBlock();
    }
    plugin.stopProcessing();
    return inPlace ? in : out;
}

std::string firstSubnormal(const AudioBlock& block)
{
    for (int c = 0; c < block.channels(); ++c)
        for (std::size_t i = 0; i < block.frames(); ++i)
            if (std::fpclassify(block.channel(c)[i]) == FP_SUBNORMAL)
                return "channel " + std::to_string(c) + " frame " + std::to_string(i);
    return {};
}

// Renders in blocks of 512 because `expected` was made that way; another size could add
// differences of its own.
std::string hostedSpread(const HostedFactory& make, const AudioBlock& input, std::size_t frames,
                         const AudioBlock& expected)
{
    std::unique_ptr<HostedPlugin> again = make();
    return firstDifference(expected, renderHosted(*again, input, frames, 512), 0.0);
}

void checkHostedBadAudio(const ValidationOptions& options, CheckLog& log,
                         const std::function<AudioBlock(const AudioBlock& input)>& renderFresh)
{
    const struct {
        const char* kind;
        float values[4];
        bool nonFinite;
    } spoils[] = {
        {"denormals", {std::numeric_limits<float>::denorm_min(), 1e-40f, -1e-39f, -1e-42f}, false},
        {"NaN, infinities and 1e30",
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity(), 1e30f},
         true},
    };
    // At 44.1 kHz these are half a second of clean signal, a quarter second spoiled and one and a
    // half seconds clean again.
    const std::size_t before = 22050, stretch = 11025, after = 66150;
    for (const auto& s : spoils) {
        AudioBlock input = makeSignal(2, before + stretch + after, kHostedRate, options.seed);
        // Every third sample is replaced and the rest keep the signal. Channel 1 runs one value
        // ahead of channel 0, so at the first spoiled frame they get values[0] and values[1].
        for (int c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < stretch; i += 3)
                input.channel(c)[before + i] = s.values[(i / 3 + static_cast<std::size_t>(c)) % 4];
        const AudioBlock output = renderFresh(input);
        Findings findings(options.strictness);
        // 22050 + 11025 + 44100 = 77175, which leaves the last 22050 of 99225 frames to be checked
        // after non-finite input. Denormal input is finite, so there the whole output is checked.
        const std::size_t recovered = before + stretch + static_cast<std::size_t>(kHostedRate);
        if (!s.nonFinite) {
            if (const std::string bad = firstNonFinite(output); !bad.empty())
                findings.defect("denormal input made the output not finite at " + bad);
        } else if (const std::string bad = firstNonFinite(output, recovered); !bad.empty()) {
            findings.departure(kStrictFrom, "one second after the bad input the output is still not finite at " + bad);
        }
        if (const std::string tiny = firstSubnormal(output); !tiny.empty() && !s.nonFinite)
            findings.departure(kStrictFrom, "subnormal output at " + tiny);
        log.judge(s.nonFinite ? "non-finite" : "denormals", findings,
                  std::string("a quarter second of ") + s.kind + ": no crash, the output finite again");
    }
}
