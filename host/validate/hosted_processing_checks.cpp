// The processing checks every format takes: block sizes, in place, runs of 0 frames, sample
// rates and a change of rate, silence, and changes at sample offsets where blocks carry them.
#include "host/validate/hosted_checks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Below 4, two rates; from 4 every common rate from 22.05 to 192 kHz.
std::vector<double> ratesFor(const ValidationOptions& options)
{
    if (options.strictness < 4)
        return {44100.0, 96000.0};
    // Keep the rates in rising order: checkHostedSampleRates names the first and the last as the
    // ends of the range and steps one instance through them in this order.
    return {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};
}

std::string rateText(double rate) { return std::to_string(static_cast<int>(rate)) + " Hz"; }

}  // namespace

// Every comparison is made against one render in blocks of 512 by a fresh instance, so that render
// has to be repeatable before the others mean anything.
void checkHostedBlockSizes(const ValidationOptions& options, CheckLog& log, const HostedFactory& make,
                           bool inPlaceAllowed)
{
    const std::size_t frames = formatRenderFrames(options);
    std::unique_ptr<HostedPlugin> reference = make();
    const AudioBlock input = hostedSignal(*reference, frames, options.seed);
    const AudioBlock expected = renderHosted(*reference, input, frames, 512);
    std::unique_ptr<HostedPlugin> again = make();
    // Compared with a tolerance of 0. If even two equal renders differ, the function ends with a
    // warning and the in-place comparison is not made either.
    const std::string spread = firstDifference(expected, renderHosted(*again, input, frames, 512), 0.0);
    if (!spread.empty()) {
        log.warn("block-sizes", "two fresh instances given the same differ already at " + spread +
                                    " (output that is not reproducible cannot be compared)");
        return;
    }
    std::vector<std::string> problems;
    if (const std::string bad = firstNonFinite(expected); !bad.empty())
        problems.push_back("blocks of 512: not written or not finite at " + bad);
    // Smoothing that moves once a block may depend on its size at first.
    const std::size_t settled = settlingFrames(kHostedRate, 4096);
    // One frame at a time, a size that never lines up with the reference (512 is 30 blocks of 17
    // and 2 frames over), and a block eight times as long. Each gets a fresh instance, so no
    // history carries over.
    for (std::size_t block : {std::size_t{1}, std::size_t{17}, std::size_t{4096}}) {
        std::unique_ptr<HostedPlugin> other = make();
        // Rounding may differ with the block size, hence the tolerance of 1e-5, and the frames
        // before `settled` are not compared.
        if (const std::string d = firstDifference(expected, renderHosted(*other, input, frames, block), 1e-5, settled);
            !d.empty())
            problems.push_back("blocks of " + std::to_string(block) + " differ at " + d);
    }
    log.expectNone("block-sizes", problems, "blocks of 1, 17, 512 and 4096 frames give the same output");

    if (!inPlaceAllowed) {
        log.skip("in-place", "the plug-in says it cannot process in place");
        return;
    }
    // Each output takes over the buffer of the input with the same index, which needs equal
    // counts.
    if (reference->numInputs() != reference->numOutputs()) {
        log.skip("in-place", "as many inputs as outputs are needed to process in place");
        return;
    }
    std::unique_ptr<HostedPlugin> other = make();
    problems.clear();
    // Block size and input are those of the reference, so the output has to match exactly from the
    // first frame; no settling time is granted.
    if (const std::string d = firstDifference(expected, renderHosted(*other, input, frames, 512, true), 0.0); !d.empty())
        problems.push_back("in place (each output the buffer of its input) differs at " + d);
    log.expectNone("in-place", problems, "in place gives the same output as separate buffers");
}

void checkHostedZeroFrames(const ValidationOptions& options, CheckLog& log, const HostedFactory& make)
{
    std::vector<std::string> problems;
    std::unique_ptr<HostedPlugin> plugin = make();
    AudioBlock in = hostedSignal(*plugin, 64, options.seed);
    // Filled with 7 as a mark: a run of 0 frames that writes to the start of a channel replaces
    // it.
    AudioBlock out(plugin->numOutputs(), 64, 7.0f);
    usePlainFloatingPointMode();
    plugin->prepare(kHostedRate, 64);
    plugin->startProcessing();
    // The runs come as 0, 0, 64 and 0 frames, so an empty run is tried as the very first call,
    // after another empty one and after real processing.
    for (int call = 0; call < 3; ++call) {
        plugin->process(in.pointers(), out.pointers(), 0, false);
        for (int c = 0; c < out.channels(); ++c)
            if (out.channel(c)[0] != 7.0f && problems.empty())
                problems.push_back("a run of 0 frames wrote output channel " + std::to_string(c));
        // A real run between the empty ones. It overwrites the marks, which is why they are
        // restored at the end of each pass.
        if (call == 1)
            plugin->process(in.pointers(), out.pointers(), 64, false);
        for (int c = 0; c < out.channels(); ++c)
            std::fill(out.channel(c).begin(), out.channel(c).end(), 7.0f);
    }
    plugin->stopProcessing();
    log.expectNone("zero-frames", problems, "runs of 0 frames, first and between others, write nothing");
}

void checkHostedSampleRates(const ValidationOptions& options, CheckLog& log, const HostedFactory& make)
{
    const std::vector<double> rates = ratesFor(options);
    std::vector<std::string> problems;
    // First a fresh instance for each rate, so that a failure here belongs to the rate alone and
    // not to a change of rate.
    for (double rate : rates) {
        std::unique_ptr<HostedPlugin> plugin = make();
        // A quarter of a second at each rate, cut to whole frames: 11025 at 44100 Hz, 5512 at
        // 22050 Hz.
        const auto frames = static_cast<std::size_t>(rate / 4);
        const AudioBlock input = makeSignal(plugin->numInputs(), frames, rate, options.seed);
        if (const std::string bad = firstNonFinite(renderHostedAt(*plugin, input, frames, 512, rate)); !bad.empty())
            problems.push_back(rateText(rate) + ": not written or not finite at " + bad);
    }
    // A host that changes the rate of a running plug-in stops it and prepares it again.
    std::unique_ptr<HostedPlugin> plugin = make();
    // The same instance goes through all the rates, so buffers or coefficients left from the rate
    // before can spoil the output. With the two rates below strictness 4 that is one change, with
    // the seven from 4 on it is six.
    for (double rate : rates) {
        const auto frames = static_cast<std::size_t>(rate / 4);
        const AudioBlock input = makeSignal(plugin->numInputs(), frames, rate, options.seed);
        if (const std::string bad = firstNonFinite(renderHostedAt(*plugin, input, frames, 512, rate)); !bad.empty())
            problems.push_back("after changing the rate to " + rateText(rate) + ": not written or not finite at " + bad);
    }
    log.expectNone("sample-rates", problems,
                   std::to_string(rates.size()) + " rates from " + rateText(rates.front()) + " to " + rateText(rates.back()) +
                       " give finite output, also after a change of rate");
}

void checkHostedSilence(const ValidationOptions& options, CheckLog& log, const HostedFactory& make)
{
    std::unique_ptr<HostedPlugin> plugin = make();
    // Two seconds leave time for filters and tails to decay towards zero, where subnormal values
    // appear.
    const std::size_t frames = 2 * static_cast<std::size_t>(kHostedRate);
    const AudioBlock output = renderHosted(*plugin, AudioBlock(plugin->numInputs(), frames), frames, 512);
    Findings findings(options.strictness);
    // Output that is not finite is a defect at every strictness. Subnormal values are looked for
    // only in finite output and count as a departure, tied to kStrictFrom.
    if (const std::string bad = firstNonFinite(output); !bad.empty())
        findings.defect("all-zero input: not written or not finite at " + bad);
    else if (const std::string tiny = firstSubnormal(output); !tiny.empty())
        findings.departure(kStrictFrom, "all-zero input: subnormal output at " + tiny + " (slow on many processors)");
    log.judge("silence", findings, "2 s of all-zero input give finite output");
}

void checkHostedProcessing(const ValidationOptions& options, CheckLog& log, const HostedFactory& make,
                           bool inPlaceAllowed)
{
    checkHostedBlockSizes(options, log, make, inPlaceAllowed);
    checkHostedZeroFrames(options, log, make);
    checkHostedSampleRates(options, log, make);
    checkHostedSilence(options, log, make);
    // Asked of an instance of its own: the change it schedules is never played.
    if (std::unique_ptr<HostedPlugin> probe = make(); probe->numParameters() > 0 && probe->scheduleNormalised(0, 0, 0.0))
        checkHostedSampleOffsets(options, log, make);
}

void checkHostedSampleOffsets(const ValidationOptions& options, CheckLog& log, const HostedFactory& make)
{
    const std::size_t frames = 4096;
    // Frame 712 lies 200 frames into the second block of 512. A plug-in that applies the change at
    // the start of that block alters frames 512 to 711, which the comparison then catches.
    const std::size_t at = 512 + 200;
    std::unique_ptr<HostedPlugin> reference = make();
    const AudioBlock input = hostedSignal(*reference, frames, options.seed);
    const AudioBlock expected = renderHosted(*reference, input, frames, 512);
    std::vector<std::string> problems;
    // Counts parameters, not values: the loop over the two ends stops at the first one that has an
    // effect.
    int changed = 0;
    for (int i = 0; i < reference->numParameters(); ++i) {
        // Either end of the range: one of them is far from where the parameter starts.
        for (double value : {0.0, 1.0}) {
            // A fresh instance for each value, so that no earlier change or audio history is in
            // the output; ten parameters can take twenty renders.
            std::unique_ptr<HostedPlugin> other = make();
            // Scheduled before the render starts, with a frame counted from its beginning. One
            // refusal skips the whole check, as the format then has no changes inside a block.
            if (!other->scheduleNormalised(static_cast<long long>(at), i, value)) {
                log.skip("sample-offsets", "the format takes changes only between blocks");
                return;
            }
            const AudioBlock output = renderHosted(*other, input, frames, 512);
            // Frames 0 to 711 must equal the reference exactly, as nothing has changed yet.
            if (const std::string d = firstDifference(firstFrames(expected, at), firstFrames(output, at), 0.0); !d.empty()) {
                problems.push_back("parameter " + std::to_string(i) + " (" + reference->parameterName(i) +
                                   ") changed at frame " + std::to_string(at) + " changed the output before it: " + d);
                // One report for a parameter is enough; its other end is not tried.
                break;
            }
            // Compared from the frame of the change on. A parameter that alters nothing at either
            // end is no problem, it is just not counted.
            if (!firstDifference(expected, output, 0.0, at).empty()) {
                ++changed;
                break;
            }
        }
    }
    // The frame number is written out in this text, so it has to be changed together with `at`.
    log.expectNone("sample-offsets", problems,
                   "changes at frame 712 leave the frames before it alone (" + std::to_string(changed) +
                       " parameters then change the output)");
}
