// Group 2, lifecycle: many create-open-close-delete cycles (each loading and unloading the
// library); then the lifecycle checks every format takes: eight instances processing on
// eight threads at once, each sounding as a lone instance, and activation cycles.
#include "host/validate/hosted_checks.h"
#include "host/validate/validation.h"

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

}  // namespace

void checkLifecycle(const ValidationOptions& options, CheckLog& log)
{
    checkCycles(options, log);
    checkHostedConcurrent(options, log);
    checkHostedActivation(options, log, hostedFactory(options));
}
