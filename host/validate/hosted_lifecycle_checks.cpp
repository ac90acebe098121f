// The lifecycle checks every format takes: instances made and freed in turn and alive side by
// side, instances on several threads at once, and activation cycles of one instance.
#include "host/validate/hosted_checks.h"

#include "host/support/host_error.h"

#include <algorithm>
#include <barrier>
#include <memory>
#include <random>
#include <vector>

namespace {

// The same seeded settings for every instance: the start values, or from strictness 5 a
// random normalised value for each parameter.
std::vector<double> settingsFor(const ValidationOptions& options, int parameters)
{
    std::vector<double> values;
    if (options.strictness < 5)
        return values;
    std::mt19937 random(options.seed * 7919u + 2u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < parameters; ++i)
        values.push_back(unit(random));
    return values;
}

void applySettings(HostedPlugin& plugin, const std::vector<double>& settings)
{
    for (std::size_t i = 0; i < settings.size(); ++i)
        plugin.setNormalised(static_cast<int>(i), settings[i]);
}

}  // namespace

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

void checkHostedConcurrent(const ValidationOptions& options, CheckLog& log)
{
    constexpr int kInstances = 8;
    const double seconds = std::min(2.0, std::max(0.25, options.timedSeconds() / 2.0));
    const std::size_t settled = settlingFrames(kHostedRate, 512);
    const std::size_t frames = settled + static_cast<std::size_t>(kHostedRate * seconds);
    // Each instance has a host context of its own, as each would in a host's plug-in slot.
    std::vector<HostedFactory> factories;
    std::vector<std::unique_ptr<HostedPlugin>> instances;
    for (int i = 0; i < kInstances + 2; ++i) {
        factories.push_back(hostedFactory(options));
        instances.push_back(factories.back()());
    }
    const std::vector<double> settings = settingsFor(options, instances[0]->numParameters());
    for (auto& instance : instances)
        applySettings(*instance, settings);
    const AudioBlock input = hostedSignal(*instances[0], frames, options.seed);
    letSettle();
    // Two lone instances, one after the other: what the others are compared with.
    const AudioBlock expected = renderHosted(*instances[kInstances], input, frames, 512);
    const std::string spread =
        firstDifference(expected, renderHosted(*instances[kInstances + 1], input, frames, 512), 0.0, settled);
    std::vector<AudioBlock> outputs(kInstances);
    std::vector<std::string> refusals(kInstances);
    for (int i = 0; i < kInstances; ++i)
        instances[static_cast<std::size_t>(i)]->prepare(kHostedRate, 512);
    // The instances keep in step, block by block, so that they truly process at the same
    // time: a renderer this short would otherwise finish before the next thread starts, and
    // state the instances share would go unseen.
    std::barrier inStep(kInstances);
    runTogether(kInstances, [&](int t) {
        const auto k = static_cast<std::size_t>(t);
        try {
            outputs[k] = renderPrepared(*instances[k], input, frames, 512, false, [&] { inStep.arrive_and_wait(); });
        } catch (const HostError& error) {
            refusals[k] = error.what();
            inStep.arrive_and_drop();
        }
    });
    Findings findings(options.strictness);
    for (const std::string& refusal : refusals)
        if (!refusal.empty()) {
            findings.defect("on a thread of its own, " + refusal);
            log.judge("concurrent", findings);
            return;
        }
    if (const std::string bad = firstNonFinite(expected); !bad.empty())
        findings.defect("a lone instance's output is not written or not finite at " + bad);
    for (int i = 0; i < kInstances; ++i) {
        const std::string d = firstDifference(expected, outputs[static_cast<std::size_t>(i)], 0.0, settled);
        if (d.empty())
            continue;
        const std::string text = "instance " + std::to_string(i + 1) + " on its own thread differs from a lone instance at " + d;
        if (spread.empty())
            findings.defect(text);
        else
            findings.warning(text + ", but two lone instances made one after the other already differ (at " + spread + ")");
    }
    log.judge("concurrent", findings,
              std::to_string(kInstances) + " instances on " + std::to_string(kInstances) + " threads, " +
                  floatText(static_cast<float>(seconds)) + " s each, identical to a lone instance" +
                  (settings.empty() ? "" : " (seeded random settings)"));
}

void checkHostedActivation(const ValidationOptions& options, CheckLog& log, const HostedFactory& make)
{
    // Activating again resets what the instance's history left behind. Hosts live with a
    // plug-in that plays its old tail after a restart: a departure.
    const std::size_t frames = 8192;
    std::unique_ptr<HostedPlugin> fresh = make();
    const AudioBlock input = hostedSignal(*fresh, frames, options.seed);
    const AudioBlock expected = renderHosted(*fresh, input, frames, 512);
    std::unique_ptr<HostedPlugin> cycled = make();
    Findings findings(options.strictness);
    for (int cycle = 1; cycle <= 5; ++cycle) {
        const AudioBlock output = renderHosted(*cycled, input, frames, 512);
        if (const std::string d = firstDifference(expected, output, 0.0); !d.empty()) {
            const std::string text = "after " + std::to_string(cycle - 1) +
                                     " deactivate and activate cycles the output differs from a fresh instance's at " + d;
            if (const std::string spread = hostedSpread(make, input, frames, expected); spread.empty())
                findings.departure(kStrictFrom, text + " (activate keeps the history)");
            else
                findings.warning(text + ", as two fresh instances already do (at " + spread + ")");
            break;
        }
    }
    log.judge("activation", findings, "5 activations of one instance each sound as a fresh instance");
}
