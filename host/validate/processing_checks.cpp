// Group 5, processing: block sizes 0 to 4096 give the same output for the same input, in
// place and out of place; process adds to what is in the outputs; every sample rate from
// 22,050 to 192,000 Hz gives finite output, also after a rate change; silence stays finite.
#include "host/validate/validation.h"

#include <algorithm>
#include <cmath>

namespace {

// The 4096 entry matches the block size of the reference render, so that comparison runs two
// separate instances under equal conditions and exposes output that is not repeatable from one
// instance to the next. Sizes 1, 7 and 511 put block boundaries at positions that are not
// multiples of a power of two.
constexpr std::size_t kBlockSizes[] = {1, 7, 64, 511, 4096};

// From strictness 8 on, samples must match exactly; below that, a difference of up to 1e-6 is
// accepted.
double toleranceFor(const ValidationOptions& options) { return options.strictness >= 8 ? 0.0 : 1e-6; }

std::size_t framesFor(const ValidationOptions& options, double rate)
{
    // A quarter of the timed duration, held between 0.25 and 2 seconds. At 44,100 Hz, 4 timed
    // seconds give 44,100 frames, 0.5 gives the minimum of 11,025 and 20 gives the maximum of
    // 88,200.
    return static_cast<std::size_t>(rate * std::clamp(options.timedSeconds() / 4.0, 0.25, 2.0));
}

// Blocks of 512 with a call of zero frames before each: the empty calls must change nothing.
AudioBlock renderWithEmptyCalls(Plugin& plugin, const AudioBlock& input)
{
    AudioBlock in = input;
    AudioBlock out(plugin.effect().numOutputs, input.frames());
    for (std::size_t start = 0; start < input.frames(); start += 512) {
        // The empty call gets the same pointers as the real call after it, so a plug-in that
        // writes or advances its state on zero frames shifts or alters what follows. The last real
        // call takes what remains: of 11,025 frames, 21 blocks of 512 leave 273.
        plugin.processReplacing(in.pointers(start), out.pointers(start), 0);
        plugin.processReplacing(in.pointers(start), out.pointers(start),
                                static_cast<VstInt32>(std::min<std::size_t>(512, input.frames() - start)));
    }
    return out;
}

void checkBlockSizes(const ValidationOptions& options, CheckLog& log)
{
    const double tolerance = toleranceFor(options);
    Instance reference(options.plugin);
    const AudioBlock input = makeSignal(reference.inputs(), framesFor(options, 44100.0), 44100.0, options.seed);
    // Every later comparison in this function is made against this one render, so the variants
    // below must use the same input and an instance of their own.
    const AudioBlock expected = render(*reference, input, 4096, ProcessMode::replacing);
    std::vector<std::string> problems;
    if (const std::string bad = firstNonFinite(expected); !bad.empty())
        problems.push_back("blocks of 4096: " + bad);
    for (std::size_t block : kBlockSizes) {
        // A fresh instance per size: delay lines, envelopes or phases left by an earlier render
        // would otherwise make the output differ for reasons unrelated to the block size.
        Instance instance(options.plugin);
        const AudioBlock output = render(*instance, input, block, ProcessMode::replacing);
        if (const std::string difference = firstDifference(expected, output, tolerance); !difference.empty())
            problems.push_back("blocks of " + std::to_string(block) + " differ from blocks of 4096 at " + difference);
    }
    {
        Instance instance(options.plugin);
        const AudioBlock output = renderWithEmptyCalls(*instance, input);
        if (const std::string difference = firstDifference(expected, output, tolerance); !difference.empty())
            problems.push_back("calls of 0 frames changed the output: " + difference);
    }
    log.expectNone("block-sizes", problems,
                   "blocks of 0, 1, 7, 64, 511 and 4096 frames give " +
                       std::string(tolerance == 0.0 ? "identical" : "the same") + " output");

    // In-place processing needs an output for each input buffer, so a plug-in with, say, one input
    // and two outputs is skipped.
    if (reference.inputs() != reference.outputs()) {
        log.skip("in-place", "inputs and outputs differ in number");
    } else {
        Instance instance(options.plugin);
        // Rendered in blocks of 512 but compared with the 4096 reference, so a dependence on block
        // size can show up here as well.
        const AudioBlock output = render(*instance, input, 512, ProcessMode::replacingInPlace);
        const std::string difference = firstDifference(expected, output, tolerance);
        if (difference.empty())
            log.pass("in-place", "the same buffers for input and output give the same output");
        else
            log.fail("in-place", "in place differs from out of place at " + difference);
    }

    if (reference.effect().process == nullptr) {
        log.fail("accumulate", "process is null");
    } else {
        // Not zero, so a process that overwrites the outputs is told apart from one that adds to
        // them. 0.25 is exact in binary floating point, so the base itself brings in no rounding
        // error.
        constexpr float kBase = 0.25f;
        Instance instance(options.plugin);
        const AudioBlock output = render(*instance, input, 512, ProcessMode::accumulating, kBase);
        // The expected result is built from the replacing output with one float addition per
        // sample, which is the sum a plug-in must match exactly at strictness 8.
        AudioBlock sum = expected;
        for (int c = 0; c < sum.channels(); ++c)
            for (float& sample : sum.channel(c))
                sample = kBase + sample;
        // Adding the base rounds each sample again, so below strictness 8 the limit is ten times
        // wider than for the other comparisons.
        const std::string difference = firstDifference(sum, output, tolerance == 0.0 ? 0.0 : 1e-5);
        if (difference.empty())
            log.pass("accumulate", "process adds to what the outputs hold");
        else
            log.fail("accumulate", "process on outputs holding 0.25 differs from 0.25 plus processReplacing at " +
                                       difference);
    }
}

void checkSampleRates(const ValidationOptions& options, CheckLog& log)
{
    // Keep the rates in ascending order: the summary at the end takes its range from the first and
    // last entries.
    std::vector<double> rates = {44100.0, 96000.0};
    if (options.strictness >= 4)
        rates = {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};
    const double tolerance = toleranceFor(options);
    std::vector<std::string> problems;
    for (double rate : rates) {
        Instance instance(options.plugin, rate, 4096);
        const AudioBlock input = makeSignal(instance.inputs(), framesFor(options, rate), rate, options.seed);
        const AudioBlock output = render(*instance, input, 4096, ProcessMode::replacing);
        const std::string at = std::to_string(static_cast<int>(rate)) + " Hz: ";
        if (const std::string bad = firstNonFinite(output); !bad.empty())
            problems.push_back(at + bad);
        // A reference at 44,100 Hz is no use at other rates, so both block sizes are rendered anew
        // at this rate, each on its own instance.
        if (options.strictness >= 6) {
            Instance small(options.plugin, rate, 4096);
            const AudioBlock other = render(*small, input, 511, ProcessMode::replacing);
            if (const std::string difference = firstDifference(output, other, tolerance); !difference.empty())
                problems.push_back(at + "blocks of 511 differ from blocks of 4096 at " + difference);
        }
    }
    // A host that changes the rate of a running effect suspends it around the change.
    Instance instance(options.plugin);
    // One instance goes through the whole list, so each change meets the state left by the
    // previous rate. With that state carried over there is no reference to compare with, and the
    // output is tested for finite values alone. The signal lasts a quarter of a second, 5,512
    // frames at 22,050 Hz.
    for (double rate : rates) {
        instance->setMainsOn(false);
        instance->setSampleRate(rate);
        instance->setMainsOn(true);
        const AudioBlock input = makeSignal(instance.inputs(), static_cast<std::size_t>(rate / 4), rate, options.seed);
        if (const std::string bad = firstNonFinite(render(*instance, input, 512, ProcessMode::replacing)); !bad.empty())
            problems.push_back("after changing the rate to " + std::to_string(static_cast<int>(rate)) + " Hz: " + bad);
    }
    log.expectNone("sample-rates", problems,
                   std::to_string(rates.size()) + " rates from " + std::to_string(static_cast<int>(rates.front())) +
                       " to " + std::to_string(static_cast<int>(rates.back())) +
                       " Hz give finite output, also after a change of rate");
}

void checkSilence(const ValidationOptions& options, CheckLog& log)
{
    Instance instance(options.plugin);
    // Silence can break code that a signal does not, such as a division by the input level, where
    // 0/0 gives NaN.
    const AudioBlock silence(instance.inputs(), 2 * 44100);
    const AudioBlock output = render(*instance, silence, 512, ProcessMode::replacing);
    if (const std::string bad = firstNonFinite(output); !bad.empty())
        log.fail("silence", "all-zero input: " + bad);
    else
        log.pass("silence", "2 s of all-zero input give finite output");
}

}  // namespace

void checkProcessing(const ValidationOptions& options, CheckLog& log)
{
    // Each check creates its own instances, so none depends on state left by another; the order
    // only sets the order of the log.
    checkBlockSizes(options, log);
    checkSampleRates(options, log);
    checkSilence(options, log);
}
