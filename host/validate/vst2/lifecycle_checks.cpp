// Group 2, lifecycle: many create-open-close-delete cycles (each loading and unloading the
// library), and eight instances processing on eight threads at once, each giving exactly
// the output of a lone instance (after the settling time, and only a warning when two lone
// instances made one after the other already differ).
#include "host/validate/validation.h"

#include <algorithm>
#include <memory>
#include <random>

namespace {

void checkCycles(const ValidationOptions& options, CheckLog& log)
{
    const int cycles = 20 * options.strictness;
    const bool process = options.strictness >= 6;
    AudioBlock input;
    for (int i = 0; i < cycles; ++i) {
        Vst2HostContext host;
        Vst2Plugin plugin(options.plugin, host);
        plugin.open();
        plugin.setSampleRate(44100.0);
        plugin.setBlockSize(64);
        plugin.setMainsOn(true);
        if (process) {
            if (input.channels() != plugin.effect().numInputs)
                input = makeSignal(plugin.effect().numInputs, 64, 44100.0, options.seed);
            const AudioBlock output = render(plugin, input, 64, ProcessMode::replacing);
            if (const std::string bad = firstNonFinite(output); !bad.empty()) {
                log.fail("cycles", "cycle " + std::to_string(i + 1) + ": " + bad);
                return;
            }
        }
        plugin.close();
    }
    log.pass("cycles", std::to_string(cycles) + " times load, create, open, resume" +
                           (process ? ", process 64 frames" : "") + ", suspend, close and unload");
}

// The same seeded settings for every instance: the start values, or at higher strictness a
// random value for each parameter.
std::vector<float> settingsFor(const ValidationOptions& options, VstInt32 parameters)
{
    std::vector<float> values;
    if (options.strictness < 5)
        return values;
    std::mt19937 random(options.seed * 7919u + 2u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (VstInt32 i = 0; i < parameters; ++i)
        values.push_back(unit(random));
    return values;
}

void setAll(Vst2Plugin& plugin, const std::vector<float>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        plugin.setParameter(static_cast<VstInt32>(i), values[i]);
}

void checkConcurrentInstances(const ValidationOptions& options, CheckLog& log)
{
    constexpr int kInstances = 8;
    const double seconds = std::min(2.0, std::max(0.25, options.timedSeconds() / 2.0));
    const auto frames = settlingFrames(44100.0, 512) + static_cast<std::size_t>(44100.0 * seconds);

    std::vector<float> settings;
    AudioBlock input;
    {
        Instance probe(options.plugin);
        settings = settingsFor(options, probe.effect().numParams);
        input = makeSignal(probe.inputs(), frames, 44100.0, options.seed);
    }
    const Baseline baseline = makeBaseline(options, input, 44100.0, 512, 0.0, settings);

    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < kInstances; ++i) {
        instances.push_back(std::make_unique<Instance>(options.plugin));
        setAll(**instances.back(), settings);
    }
    letSettle();
    std::vector<AudioBlock> outputs(kInstances);
    runTogether(kInstances, [&](int t) { outputs[static_cast<std::size_t>(t)] = render(**instances[static_cast<std::size_t>(t)], input, 512, ProcessMode::replacing); });

    Findings findings(options.strictness);
    for (int i = 0; i < kInstances; ++i)
        compareWithBaseline(findings, baseline, outputs[static_cast<std::size_t>(i)], 0.0,
                            "instance " + std::to_string(i + 1) + " differs from a lone instance");
    log.judge("concurrent", findings,
              std::to_string(kInstances) + " instances on " + std::to_string(kInstances) + " threads, " +
                  floatText(static_cast<float>(seconds)) + " s each, identical to a lone instance" +
                  (settings.empty() ? "" : " (seeded random settings)"));
}

}  // namespace

void checkLifecycle(const ValidationOptions& options, CheckLog& log)
{
    checkCycles(options, log);
    checkConcurrentInstances(options, log);
}
