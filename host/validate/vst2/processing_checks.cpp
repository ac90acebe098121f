// Group 5, processing: block sizes 0 to 4096 give the same output for the same input, in
// place and out of place, each instance told the block size it gets and each comparison
// against two lone instances; nothing is written past the host's buffers; process adds to
// what is in the outputs; every sample rate from
// 22,050 to 192,000 Hz gives finite output, also after a rate change; silence stays finite
// (the check every format takes).
#include "host/validate/hosted_checks.h"
#include "host/validate/validation.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::size_t kBlockSizes[] = {1, 7, 64, 511, 4096};

// Below kStrictFrom the float rounding of other partitions (FFT convolution, SIMD loops over
// other lengths) is no difference a listener or a host meets.
double toleranceFor(const ValidationOptions& options) { return options.strictness >= kStrictFrom ? 0.0 : 1e-5; }

// The settling time of blocks of 4096, then the timed length.
std::size_t framesFor(const ValidationOptions& options, double rate)
{
    return settlingFrames(rate, 4096) + static_cast<std::size_t>(rate * std::clamp(options.timedSeconds() / 4.0, 0.25, 2.0));
}

// Blocks of 512 with a call of zero frames before each: the empty calls must change nothing.
AudioBlock renderWithEmptyCalls(const ValidationOptions& options, const AudioBlock& input, CheckLog& log)
{
    Instance instance(options.plugin);
    Vst2Plugin& plugin = *instance;
    letSettle();
    usePlainFloatingPointMode();
    log.step("calls of 0 frames");
    AudioBlock in = input;
    AudioBlock out(plugin.effect().numOutputs, input.frames());
    for (std::size_t start = 0; start < input.frames(); start += 512) {
        plugin.processReplacing(in.pointers(start), out.pointers(start), 0);
        plugin.processReplacing(in.pointers(start), out.pointers(start),
                                static_cast<VstInt32>(std::min<std::size_t>(512, input.frames() - start)));
    }
    return out;
}

void noteOverrun(Findings& findings, const AudioBlock& output, const std::string& what)
{
    if (!output.overrun.empty())
        findings.defect(what + ": " + output.overrun);
}

// Every comparison is between instances declared for the block size they are given, and
// against a baseline of two lone instances at that block size. Output that depends on the
// block size (an LFO or smoothing stepped once a call) is no fault a host meets: a departure.
// Writing past the buffers and non-finite output are.
void checkBlockSizes(const ValidationOptions& options, CheckLog& log)
{
    const double tolerance = toleranceFor(options);
    AudioBlock input;
    bool sameInOut = false;
    bool hasProcess = false;
    {
        Instance probe(options.plugin);
        input = makeSignal(probe.inputs(), framesFor(options, 44100.0), 44100.0, options.seed);
        sameInOut = probe.inputs() == probe.outputs();
        hasProcess = probe.effect().process != nullptr;
    }
    log.step("blocks of 4096");
    const Baseline baseline = makeBaseline(options, input, 44100.0, 4096, tolerance);
    Findings blocks(options.strictness);
    if (const std::string bad = firstNonFinite(baseline.output); !bad.empty())
        blocks.defect("blocks of 4096: " + bad);
    noteOverrun(blocks, baseline.output, "blocks of 4096");
    for (std::size_t block : kBlockSizes) {
        log.step("blocks of " + std::to_string(block));
        const AudioBlock output = renderFresh(options, input, 44100.0, block, ProcessMode::replacing);
        noteOverrun(blocks, output, "blocks of " + std::to_string(block));
        compareWithBaseline(blocks, baseline, output, tolerance,
                            "blocks of " + std::to_string(block) + " differ from blocks of 4096", kStrictFrom);
    }
    compareWithBaseline(blocks, baseline, renderWithEmptyCalls(options, input, log), tolerance,
                        "calls of 0 frames changed the output", kStrictFrom);
    log.judge("block-sizes", blocks,
              "blocks of 0, 1, 7, 64, 511 and 4096 frames give " +
                  std::string(tolerance == 0.0 ? "identical" : "the same") + " output");

    // In place and accumulating, each against out of place at the same block size.
    const Baseline at512 = makeBaseline(options, input, 44100.0, 512, tolerance);
    if (!sameInOut) {
        log.skip("in-place", "inputs and outputs differ in number");
    } else {
        log.step("in place");
        Findings inPlace(options.strictness);
        const AudioBlock output = renderFresh(options, input, 44100.0, 512, ProcessMode::replacingInPlace);
        noteOverrun(inPlace, output, "in place");
        compareWithBaseline(inPlace, at512, output, tolerance, "in place differs from out of place");
        log.judge("in-place", inPlace, "the same buffers for input and output give the same output");
    }

    if (!hasProcess) {
        log.skip("accumulate", "process is null (2.4 hosts never call it)");
    } else {
        log.step("process");
        constexpr float kBase = 0.25f;
        Baseline sum = at512;
        for (int c = 0; c < sum.output.channels(); ++c)
            for (float& sample : sum.output.channel(c))
                sample = kBase + sample;
        Findings adding(options.strictness);
        const AudioBlock accumulated = [&] {
            Instance instance(options.plugin);
            letSettle();
            return render(*instance, input, 512, ProcessMode::accumulating, kBase);
        }();
        noteOverrun(adding, accumulated, "process");
        const std::string difference =
            firstDifference(sum.output, accumulated, tolerance == 0.0 ? 0.0 : 1e-5, sum.settled);
        if (!difference.empty()) {
            const std::string text = "process on outputs holding 0.25 differs from 0.25 plus processReplacing at " +
                                     difference;
            // 2.4 hosts call processReplacing only: a process that replaces harms 2.3 hosts alone.
            if (at512.spread.empty())
                adding.departure(kStrictFrom, text);
            else
                adding.warning(text + ", but two lone instances already differ (at " + at512.spread + ")");
        }
        log.judge("accumulate", adding, "process adds to what the outputs hold");
    }
}

void checkSampleRates(const ValidationOptions& options, CheckLog& log)
{
    std::vector<double> rates = {44100.0, 96000.0};
    if (options.strictness >= 4)
        rates = {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};
    const double tolerance = toleranceFor(options);
    Findings findings(options.strictness);
    std::vector<std::string>& problems = findings.defects;
    for (double rate : rates) {
        Instance instance(options.plugin, rate, 4096);
        if (options.strictness >= 6)
            letSettle();  // compared below
        const AudioBlock input = makeSignal(instance.inputs(), framesFor(options, rate), rate, options.seed);
        const AudioBlock output = render(*instance, input, 4096, ProcessMode::replacing);
        const std::string at = std::to_string(static_cast<int>(rate)) + " Hz: ";
        if (const std::string bad = firstNonFinite(output); !bad.empty())
            problems.push_back(at + bad);
        if (options.strictness >= 6) {
            Baseline baseline{output, {}, settlingFrames(rate, 4096)};
            const AudioBlock second = renderFresh(options, input, rate, 4096, ProcessMode::replacing);
            baseline.spread = firstDifference(output, second, tolerance, baseline.settled);
            const AudioBlock other = renderFresh(options, input, rate, 511, ProcessMode::replacing);
            compareWithBaseline(findings, baseline, other, tolerance, at + "blocks of 511 differ from blocks of 4096",
                                kStrictFrom);
        }
    }
    // A host that changes the rate of a running effect suspends it around the change.
    Instance instance(options.plugin);
    for (double rate : rates) {
        instance->setMainsOn(false);
        instance->setSampleRate(rate);
        instance->setBlockSize(512);
        instance->setMainsOn(true);
        const AudioBlock input = makeSignal(instance.inputs(), static_cast<std::size_t>(rate / 4), rate, options.seed);
        if (const std::string bad = firstNonFinite(render(*instance, input, 512, ProcessMode::replacing)); !bad.empty())
            problems.push_back("after changing the rate to " + std::to_string(static_cast<int>(rate)) + " Hz: " + bad);
    }
    log.judge("sample-rates", findings,
                   std::to_string(rates.size()) + " rates from " + std::to_string(static_cast<int>(rates.front())) +
                       " to " + std::to_string(static_cast<int>(rates.back())) +
                       " Hz give finite output, also after a change of rate");
}

}  // namespace

void checkProcessing(const ValidationOptions& options, CheckLog& log)
{
    checkBlockSizes(options, log);
    checkSampleRates(options, log);
    checkHostedSilence(options, log, hostedFactory(options));
}
