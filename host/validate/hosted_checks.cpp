#include "host/validate/hosted_checks.h"

#include "host/formats/vst2/vst2_host_callback.h"
#include "host/support/host_error.h"
#include "host/validate/realtime_probe.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Every parameter at the same point of its range (0 = minimum, 1 = maximum, beyond either).
void setAll(HostedPlugin& plugin, double position)
{
    for (int i = 0; i < plugin.numParameters(); ++i) {
        const ParameterRange range = plugin.plainRange(i);
        plugin.setPlain(i, range.minimum + position * (range.maximum - range.minimum));
    }
}

}  // namespace

HostedFactory hostedFactory(const ValidationOptions& options)
{
    const std::string name = options.plugin.string();
    auto host = std::make_shared<Vst2HostContext>();
    return [name, host] { return openPlugin(name, *host); };
}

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
    if (plugin.numInputs() == 0)
        return AudioBlock(0, frames);
    return makeSignal(plugin.numInputs(), frames, kHostedRate, seed);
}

AudioBlock renderHosted(HostedPlugin& plugin, const AudioBlock& input, std::size_t frames, std::size_t block,
                        bool inPlace)
{
    usePlainFloatingPointMode();
    plugin.prepare(kHostedRate, static_cast<int>(block));
    plugin.startProcessing();
    AudioBlock in = input;
    AudioBlock out(plugin.numOutputs(), frames, std::numeric_limits<float>::quiet_NaN());
    for (std::size_t start = 0; start < frames; start += block) {
        const std::size_t n = std::min(block, frames - start);
        float** inputs = in.pointers(start);
        plugin.process(inputs, inPlace ? inputs : out.pointers(start), static_cast<int>(n), false);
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

std::string hostedSpread(const HostedFactory& make, const AudioBlock& input, std::size_t frames,
                         const AudioBlock& expected)
{
    std::unique_ptr<HostedPlugin> again = make();
    return firstDifference(expected, renderHosted(*again, input, frames, 512), 0.0);
}

void checkHostedInstances(const ValidationOptions& options, CheckLog& log, const HostedFactory& make)
{
    const std::size_t frames = 8192;
    for (int round = 0; round < 8; ++round) {
        std::unique_ptr<HostedPlugin> plugin = make();
        plugin->prepare(kHostedRate, 512);
    }
    std::unique_ptr<HostedPlugin> alone = make();
    const AudioBlock input = hostedSignal(*alone, frames, options.seed);
    const AudioBlock expected = renderHosted(*alone, input, frames, 512);
    Findings findings(options.strictness);
    if (const std::string bad = firstNonFinite(expected); !bad.empty())
        findings.defect("a lone instance's output is not written or not finite at " + bad);

    // Two instances, the second fed silence, take turns block by block.
    std::unique_ptr<HostedPlugin> first = make();
    std::unique_ptr<HostedPlugin> second = make();
    const AudioBlock quiet(second->numInputs(), frames);
    AudioBlock in = input, other = quiet;
    AudioBlock out(first->numOutputs(), frames), otherOut(second->numOutputs(), frames);
    usePlainFloatingPointMode();
    for (HostedPlugin* p : {first.get(), second.get()}) {
        p->prepare(kHostedRate, 512);
        p->startProcessing();
    }
    for (std::size_t start = 0; start < frames; start += 512) {
        first->process(in.pointers(start), out.pointers(start), 512, false);
        second->process(other.pointers(start), otherOut.pointers(start), 512, false);
    }
    first->stopProcessing();
    second->stopProcessing();
    if (const std::string d = firstDifference(expected, out, 0.0); !d.empty()) {
        const std::string text = "an instance processing beside another (fed silence) differs from a lone one at " + d;
        if (const std::string spread = hostedSpread(make, input, frames, expected); spread.empty())
            findings.defect(text);
        else
            findings.warning(text + ", as two lone instances already do (at " + spread + ")");
    }
    log.judge("instances", findings, "8 instances made, prepared and freed; two at once each sound as a lone one");
}

void checkHostedBlockSizes(const ValidationOptions& options, CheckLog& log, const HostedFactory& make,
                           bool inPlaceAllowed)
{
    const std::size_t frames = formatRenderFrames(options);
    std::unique_ptr<HostedPlugin> reference = make();
    const AudioBlock input = hostedSignal(*reference, frames, options.seed);
    const AudioBlock expected = renderHosted(*reference, input, frames, 512);
    std::unique_ptr<HostedPlugin> again = make();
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
    for (std::size_t block : {std::size_t{1}, std::size_t{17}, std::size_t{4096}}) {
        std::unique_ptr<HostedPlugin> other = make();
        if (const std::string d = firstDifference(expected, renderHosted(*other, input, frames, block), 1e-5, settled);
            !d.empty())
            problems.push_back("blocks of " + std::to_string(block) + " differ at " + d);
    }
    log.expectNone("block-sizes", problems, "blocks of 1, 17, 512 and 4096 frames give the same output");

    if (!inPlaceAllowed) {
        log.skip("in-place", "the plug-in says it cannot process in place");
        return;
    }
    if (reference->numInputs() != reference->numOutputs()) {
        log.skip("in-place", "as many inputs as outputs are needed to process in place");
        return;
    }
    std::unique_ptr<HostedPlugin> other = make();
    problems.clear();
    if (const std::string d = firstDifference(expected, renderHosted(*other, input, frames, 512, true), 0.0); !d.empty())
        problems.push_back("in place (each output the buffer of its input) differs at " + d);
    log.expectNone("in-place", problems, "in place gives the same output as separate buffers");
}

void checkHostedExtremes(const ValidationOptions& options, CheckLog& log, const HostedFactory& make)
{
    // Two renders a parameter: a plug-in of hundreds (a sampler's) gets shorter ones.
    std::unique_ptr<HostedPlugin> plugin = make();
    const std::size_t frames = plugin->numParameters() > 100 ? 1024 : 8192;
    Findings findings(options.strictness);
    int renders = 0;
    // One instance for all settings, each rendered from its defaults; a fresh one after a
    // setting that broke it, so that a fault is told of the setting that made it.
    std::vector<double> defaults;
    for (int i = 0; i < plugin->numParameters(); ++i)
        defaults.push_back(plugin->nativeValue(i));
    const auto run = [&](const std::string& what, const std::function<void(HostedPlugin&)>& setting, bool beyond) {
        for (int i = 0; i < plugin->numParameters(); ++i)
            plugin->setPlain(i, defaults[static_cast<std::size_t>(i)]);
        setting(*plugin);
        const AudioBlock output = renderHosted(*plugin, hostedSignal(*plugin, frames, options.seed), frames, 256);
        ++renders;
        if (const std::string bad = firstNonFinite(output); !bad.empty()) {
            plugin = make();
            const std::string text = what + ": output not written or not finite at " + bad;
            if (beyond)
                findings.departure(kStrictFrom, text);
            else
                findings.defect(text);
        }
    };
    for (int i = 0; i < static_cast<int>(defaults.size()); ++i) {
        const ParameterRange range = plugin->plainRange(i);
        const std::string name = plugin->parameterName(i);
        for (const auto& [value, end] : {std::pair{range.minimum, "minimum"}, std::pair{range.maximum, "maximum"}})
            run(name + " at its " + end, [i, value = value](HostedPlugin& p) { p.setPlain(i, value); }, false);
    }
    run("every parameter at its minimum", [](HostedPlugin& p) { setAll(p, 0.0); }, false);
    run("every parameter at its maximum", [](HostedPlugin& p) { setAll(p, 1.0); }, false);
    // Hosts keep values within the range; some automation and old sessions do not.
    if (options.strictness >= kStrictFrom) {
        run("every parameter below its range", [](HostedPlugin& p) { setAll(p, -1.0); }, true);
        run("every parameter above its range", [](HostedPlugin& p) { setAll(p, 2.0); }, true);
    }
    log.judge("extremes", findings,
              std::to_string(renders) + " renders with parameters at the ends of their ranges: output finite");
}

void checkHostedRealtime(const ValidationOptions& options, CheckLog& log, const HostedFactory& make, int failFrom)
{
    if (!realtime_probe::available()) {
        log.skip("process", "this build of veltrana-host carries no allocation and lock probe");
        return;
    }
    std::unique_ptr<HostedPlugin> plugin = make();
    const std::size_t block = 512;
    AudioBlock in = hostedSignal(*plugin, block, options.seed);
    AudioBlock out(plugin->numOutputs(), block);
    usePlainFloatingPointMode();
    plugin->prepare(kHostedRate, static_cast<int>(block));
    plugin->startProcessing();
    plugin->process(in.pointers(), out.pointers(), static_cast<int>(block), false);
    const int rounds = 8 * options.strictness;
    float** inputs = in.pointers();
    float** outputs = out.pointers();
    realtime_probe::reset();
    for (int round = 0; round < rounds; ++round) {
        // The host's side of a change stays outside the count: only processing is counted.
        for (int i = 0; i < plugin->numParameters(); ++i)
            plugin->setNormalised(i, std::fmod(0.37 * (round + i), 1.0));
        realtime_probe::startCounting();
        plugin->process(inputs, outputs, static_cast<int>(block), false);
        plugin->process(inputs, outputs, 0, false);
        realtime_probe::stopCounting();
    }
    plugin->stopProcessing();
    const realtime_probe::Counts counts = realtime_probe::counts();
    Findings findings(options.strictness);
    if (counts.allocations || counts.locks)
        findings.departure(failFrom, std::to_string(counts.allocations) + " allocations and " +
                                         std::to_string(counts.locks) + " lock calls while processing (first: " +
                                         (counts.firstCall ? counts.firstCall : "?") + ")");
    log.judge("process", findings,
              std::to_string(2 * rounds) + " blocks with every parameter changed between them: no allocation, no lock");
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
    const std::size_t before = 22050, stretch = 11025, after = 66150;
    for (const auto& s : spoils) {
        AudioBlock input = makeSignal(2, before + stretch + after, kHostedRate, options.seed);
        for (int c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < stretch; i += 3)
                input.channel(c)[before + i] = s.values[(i / 3 + static_cast<std::size_t>(c)) % 4];
        const AudioBlock output = renderFresh(input);
        Findings findings(options.strictness);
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
