// Group 6, real-time behaviour: while the plug-in processes, the processing thread makes no
// heap allocation and takes no lock, also while a second thread changes parameters and
// programs and reads texts (at a host's rate, one change a millisecond; unthrottled from
// kStrictFrom). The evidence comes from the probe veltrana-host interposes in front of the
// allocator and the lock functions (realtime_probe.h); it counts only what the processing
// thread calls from inside processReplacing and process. Hosts live with a lock or an
// allocation that is short: below kRealtimeFailsFrom they warn.
#include "host/validate/realtime_probe.h"
#include "host/validate/validation.h"

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace {

struct Outcome {
    realtime_probe::Counts counts;
    long blocks = 0;
};

std::string describe(const Outcome& outcome)
{
    return std::to_string(outcome.counts.allocations) + " allocations and " + std::to_string(outcome.counts.locks) +
           " lock calls in " + std::to_string(outcome.blocks) + " blocks (the first: " +
           (outcome.counts.firstCall ? outcome.counts.firstCall : "none") + ")";
}

// Processes blocks of 512 on one thread for `seconds` while `meddle` runs on another (if any).
Outcome processWhile(Instance& instance, double seconds, const std::function<void(const std::atomic<bool>&)>& meddle)
{
    const AudioBlock input = makeSignal(instance.inputs(), 512, 44100.0, 7);
    AudioBlock inputs = input;
    AudioBlock outputs(instance.outputs(), 512);
    float** in = inputs.pointers();
    float** out = outputs.pointers();
    AEffect* effect = &instance.effect();
    std::atomic<bool> stop{false};
    Outcome outcome;
    realtime_probe::reset();
    runTogether(meddle ? 2 : 1, [&](int thread) {  // each thread in the plain floating-point mode
        if (thread == 1) {
            meddle(stop);
            return;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            const bool accumulate = effect->process != nullptr && outcome.blocks % 4 == 3;
            realtime_probe::startCounting();
            if (accumulate)
                effect->process(effect, in, out, 512);
            else
                effect->processReplacing(effect, in, out, 512);
            realtime_probe::stopCounting();
            ++outcome.blocks;
        }
        stop.store(true);
    });
    outcome.counts = realtime_probe::counts();
    return outcome;
}

}  // namespace

void checkRealtime(const ValidationOptions& options, CheckLog& log)
{
    // Without the probe the same processing still runs, so that a sanitizer watching this
    // program sees the threads meet; only the counting is missing.
    const bool probe = realtime_probe::available();
    const std::string noProbe =
        "this build of veltrana-host has no allocation and lock probe (Windows and ThreadSanitizer builds have none)";
    Instance instance(options.plugin);
    const double seconds = options.timedSeconds();

    auto judge = [&](std::string_view check, const Outcome& outcome, const std::string& during) {
        Findings findings(options.strictness);
        if (outcome.counts.allocations + outcome.counts.locks != 0)
            findings.departure(kRealtimeFailsFrom, describe(outcome) + during);
        log.judge(check, findings,
                  "no allocation and no lock in " + std::to_string(outcome.blocks) + " blocks of 512" + during);
    };
    const Outcome quiet = processWhile(instance, seconds / 2, nullptr);
    if (!probe)
        log.skip("quiet", noProbe);
    else
        judge("quiet", quiet, "");

    Vst2Plugin& plugin = *instance;
    const VstInt32 parameters = plugin.numParameters();
    const VstInt32 programs = plugin.numPrograms();
    const bool withPrograms = options.strictness >= 3 && programs > 1;
    const bool withTexts = options.strictness >= 5;
    const bool hostRate = options.strictness < kStrictFrom;
    long changes = 0;
    const Outcome storm = processWhile(instance, seconds, [&](const std::atomic<bool>& stop) {
        auto pause = [&] {
            if (hostRate)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        std::mt19937 random(options.seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        char text[512];
        while (!stop.load()) {
            for (VstInt32 i = 0; i < parameters && !stop.load(); ++i) {
                plugin.setParameter(i, unit(random));
                if (withTexts)
                    plugin.dispatch(effGetParamDisplay, i, 0, text);
                ++changes;
                pause();
            }
            if (withPrograms) {
                plugin.setProgram(static_cast<VstInt32>(random() % static_cast<unsigned>(programs)));
                ++changes;
                pause();
            }
        }
    });
    const std::string what = std::string("parameter") + (withPrograms ? " and program" : "") + " changes" +
                             (withTexts ? " and display reads" : "") + (hostRate ? " (one a millisecond)" : "");
    if (!probe)
        log.skip("storm", noProbe);
    else
        judge("storm", storm, " during " + std::to_string(changes) + " " + what + " from a second thread");
}
