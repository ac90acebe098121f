// The real-time and concurrency checks every format takes: no allocation and no lock while
// processing, quietly and with changes; values and texts read from the UI thread while an
// audio thread processes; changes from another thread where the format takes them.
#include "host/validate/hosted_checks.h"

#include "host/support/host_error.h"
#include "host/validate/realtime_probe.h"

#include <atomic>
#include <functional>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kBlock = 512;

std::string named(HostedPlugin& plugin, int index)
{
    return "parameter " + std::to_string(index) + " (" + plugin.parameterName(index) + ")";
}

// Counts what processing calls over `rounds` rounds; `between` runs before each round,
// outside the count (the host's side of a change).
realtime_probe::Counts countWhileProcessing(HostedPlugin& plugin, std::uint32_t seed, int rounds,
                                            const std::function<void(int round)>& between)
{
    AudioBlock in = hostedSignal(plugin, kBlock, seed);
    AudioBlock out(plugin.numOutputs(), kBlock);
    float** inputs = in.pointers();
    float** outputs = out.pointers();
    usePlainFloatingPointMode();
    // Preparing and building the buffers come before the count starts, so what they allocate stays
    // out of the result.
    plugin.prepare(kHostedRate, static_cast<int>(kBlock));
    plugin.startProcessing();
    // A first round outside the count: the host's buffers reach their size.
    between(0);
    plugin.process(inputs, outputs, static_cast<int>(kBlock), false);
    // The probe's counters are shared by all runs, so whatever an earlier run or the warm-up block
    // left is dropped here. Without it the counts returned at the end would not be those of these
    // rounds alone.
    realtime_probe::reset();
    for (int round = 1; round <= rounds; ++round) {
        between(round);
        realtime_probe::startCounting();
        plugin.process(inputs, outputs, static_cast<int>(kBlock), false);
        // A block of no frames is counted together with the full one. Each round therefore makes
        // two process calls, which is why the passing texts speak of 2 * rounds blocks: 8 rounds
        // give 16.
        plugin.process(inputs, outputs, 0, false);
        realtime_probe::stopCounting();
    }
    // Stopping comes after the last stopCounting, so what the plug-in frees or locks here is not
    // held against it.
    plugin.stopProcessing();
    return realtime_probe::counts();
}

// One allocation or one lock call is enough for a departure, and both kinds are reported in a
// single finding. failFrom is handed on as the strictness from which that departure counts as a
// failure.
void judgeCounts(CheckLog& log, std::string_view check, const ValidationOptions& options, int failFrom,
                 const realtime_probe::Counts& counts, const std::string& passDetail)
{
    Findings findings(options.strictness);
    if (counts.allocations || counts.locks)
        findings.departure(failFrom, std::to_string(counts.allocations) + " allocations and " +
                                         std::to_string(counts.locks) + " lock calls while processing (first: " +
                                         (counts.firstCall ? counts.firstCall : "?") + ")");
    log.judge(check, findings, passDetail);
}

// The lowest and highest values nativeValue gives for each parameter: its ends, either way round.
struct NativeBounds {
    // Both lists are indexed by parameter, and low[i] <= high[i] holds even where the native value
    // falls as the plain one rises.
    std::vector<double> low, high;
};

NativeBounds boundsOf(HostedPlugin& plugin)
{
    NativeBounds bounds;
    // The scale is built before any parameter moves, as it is used below to put the starting
    // values back.
    const NativeScale scale(plugin);
    for (int i = 0; i < plugin.numParameters(); ++i) {
        const double start = plugin.nativeValue(i);
        const ParameterRange range = plugin.plainRange(i);
        // The value found at the start belongs to the bounds too, so a parameter that begins
        // outside its stated ends is not reported for staying there.
        double low = start, high = start;
        // The plain ends, and the normalised ones: a stepped plain range may start a little
        // inside the normalised one.
        const std::function<void()> settings[] = {
            [&] { plugin.setPlain(i, range.minimum); }, [&] { plugin.setPlain(i, range.maximum); },
            [&] { plugin.setNormalised(i, 0.0); },      [&] { plugin.setNormalised(i, 1.0); }};
        for (const auto& set : settings) {
            set();
            // fmin and fmax pass over a NaN when the other side is a number, so one unreadable
            // setting does not wipe out the bounds found so far.
            low = std::fmin(low, plugin.nativeValue(i));
            high = std::fmax(high, plugin.nativeValue(i));
        }
        bounds.low.push_back(low);
        bounds.high.push_back(high);
        // Each parameter goes back to its starting value before the next is tried, so the bounds
        // of one are not measured with another left at its end.
        scale.set(plugin, i, start);
    }
    return bounds;
}

// The audio thread of the concurrency checks: renders the prepared plug-in in blocks of 256,
// keeps what the back end refused in words, and says when it is done.
std::function<void()> audioThread(HostedPlugin& plugin, const AudioBlock& input, std::size_t frames, AudioBlock& output,
                                  std::string& refused, std::atomic<bool>& done)
{
    // Everything but the frame count is captured by reference. The caller must keep the plug-in,
    // input, output, text and flag alive until it has joined the thread, and must not read the
    // output or the text before that, as neither is atomic.
    return [&plugin, &input, frames, &output, &refused, &done] {
        try {
            output = renderPrepared(plugin, input, frames, 256);
        } catch (const HostError& error) {
            refused = error.what();
        }
        // Set after success and after a refusal alike, since the caller's loop runs until it sees
        // this flag.
        done = true;
    };
}

}  // namespace

void checkHostedRealtime(const ValidationOptions& options, CheckLog& log, const HostedFactory& make, int failFrom)
{
    // Without a probe the counts would say nothing, so both checks are logged as skipped rather
    // than passed.
    if (!realtime_probe::available()) {
        for (const char* check : {"quiet", "changes"})
            log.skip(check, "this build of veltrana-host carries no allocation and lock probe");
        return;
    }
    const int rounds = 8 * options.strictness;
    {
        // The inner scope ends this instance before the one for the changes is made, so the two
        // runs share no plug-in state.
        std::unique_ptr<HostedPlugin> plugin = make();
        const realtime_probe::Counts counts = countWhileProcessing(*plugin, options.seed, rounds, [](int) {});
        judgeCounts(log, "quiet", options, failFrom, counts,
                    std::to_string(2 * rounds) + " blocks (and of 0 frames): no allocation, no lock");
    }
    std::unique_ptr<HostedPlugin> plugin = make();
    const int programs = plugin->numPrograms();
    const realtime_probe::Counts counts = countWhileProcessing(*plugin, options.seed, rounds, [&](int round) {
        // The step of 0.37 gives each parameter a new value every round, wrapped into 0 to 1.
        // Parameter 0 gets 0.37 in round 1, 0.74 in round 2 and 0.11 in round 3.
        for (int i = 0; i < plugin->numParameters(); ++i)
            plugin->setNormalised(i, std::fmod(0.37 * (round + i), 1.0));
        // Every fourth round also selects a program, after the parameters are set. With 3
        // programs, round 3 selects program 0, round 7 program 1, round 11 program 2 and round 15
        // program 0 again.
        if (programs > 1 && round % 4 == 3)
            plugin->selectProgram(round / 4 % programs);
    });
    judgeCounts(log, "changes", options, failFrom, counts,
                std::to_string(2 * rounds) + " blocks with every parameter" + (programs > 1 ? " (and the program)" : "") +
                    " changed between them: no allocation, no lock");
}

void checkHostedValuesWhileProcessing(const ValidationOptions& options, CheckLog& log, const HostedFactory& make,
                                      bool changesReadBack)
{
    std::unique_ptr<HostedPlugin> plugin = make();
    const int count = plugin->numParameters();
    // Measured before the audio thread exists, because finding the bounds moves every parameter.
    const NativeBounds bounds = boundsOf(*plugin);
    // Half the timed seconds, at most 2, in blocks of 256 frames: 3 timed seconds render 1.5
    // seconds of audio, 10 render 2.
    const int blocks = static_cast<int>(kHostedRate * std::min(2.0, options.timedSeconds() / 2.0) / 256);
    // Formats whose blocks carry changes get them from the audio thread throughout, the last
    // of each parameter near the end; the others keep the values set here.
    // Values away from the defaults, as a session sets them.
    for (int i = 0; i < count; ++i) {
        const ParameterRange range = plugin->plainRange(i);
        // Nine tenths of the way up the plain range: 0 to 10 gives 9.
        plugin->setPlain(i, range.minimum + 0.9 * (range.maximum - range.minimum));
    }
    std::vector<double> last(static_cast<std::size_t>(count));
    bool scheduled = false;
    for (int b = 0; b < blocks; b += 7)
        for (int i = 0; i < count; ++i) {
            // The values step through 0, 0.25, 0.5, 0.75 and 1. For b = 7 and i = 2 the value is
            // 1, due at frame 7 * 256 + 75 = 1867; the remainder keeps each change inside its
            // block b while spreading the parameters over it.
            const double value = ((b + i) % 5) / 4.0;
            if (plugin->scheduleNormalised(static_cast<long long>(b) * 256 + (b * 7 + i * 13) % 256, i, value)) {
                scheduled = true;
                // b rises, so a later change overwrites an earlier one and the last accepted value
                // of each parameter remains.
                last[static_cast<std::size_t>(i)] = value;
            }
        }
    std::vector<double> expected(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        expected[static_cast<std::size_t>(i)] = plugin->nativeValue(i);
    if (scheduled) {
        // What the last scheduled normalised values read as, from a second instance.
        std::unique_ptr<HostedPlugin> probe = make();
        for (int i = 0; i < count; ++i) {
            // The probe instance turns normalised values into native ones without touching the
            // plug-in under test.
            probe->setNormalised(i, last[static_cast<std::size_t>(i)]);
            expected[static_cast<std::size_t>(i)] = probe->nativeValue(i);
        }
    }
    const std::size_t frames = static_cast<std::size_t>(blocks) * 256;
    const AudioBlock input = hostedSignal(*plugin, frames, options.seed);
    std::vector<std::string> problems;
    std::atomic<bool> done{false};
    std::string refused;
    // Prepared on this thread before the audio thread starts, as renderPrepared takes a plug-in
    // that is ready.
    plugin->prepare(kHostedRate, 256);
    AudioBlock rendered;
    std::thread audio(audioThread(*plugin, input, frames, rendered, refused, done));
    long reads = 0;
    while (!done) {
        for (int i = 0; i < count; ++i) {
            const double v = plugin->nativeValue(i);
            const auto k = static_cast<std::size_t>(i);
            // A NaN fails both comparisons and so counts as out of range.
            const bool inRange = v >= bounds.low[k] && v <= bounds.high[k];
            // Without scheduled changes nothing moves the value, so anything but the exact number
            // read before the start is wrong. With them the moment of each change is unknown here,
            // and the range is all that can be tested.
            const bool torn = !scheduled && v != expected[k];
            // At most four findings are kept from this loop, which may otherwise repeat the same
            // one for each pass.
            if ((!inRange || torn) && problems.size() < 4)
                problems.push_back(named(*plugin, i) + " read as " + floatText(static_cast<float>(v)) +
                                   " while processing" +
                                   (torn ? " (set to " + floatText(static_cast<float>(expected[k])) + ")"
                                         : " (its range reads from " + floatText(static_cast<float>(bounds.low[k])) +
                                               " to " + floatText(static_cast<float>(bounds.high[k])) + ")"));
            plugin->parameterDisplay(i);
            ++reads;
        }
    }
    // After the join the rendered audio and the refusal text can be read from this thread. A
    // refusal is looked at first, because the output may then never have been filled.
    audio.join();
    if (!refused.empty())
        problems.push_back("on an audio thread of its own, " + refused);
    else if (const std::string bad = firstNonFinite(rendered); !bad.empty())
        problems.push_back("output not written or not finite at " + bad);
    // Skipped where changes were scheduled but the caller says the format does not read them back.
    for (int i = 0; i < count && (changesReadBack || !scheduled); ++i) {
        const double v = plugin->nativeValue(i);
        const double want = expected[static_cast<std::size_t>(i)];
        // The tolerance grows with the value but not below 1e-6: 2000 may be off by 0.002, 0.1 by
        // 0.000001.
        if (std::fabs(v - want) > 1e-6 * std::max(1.0, std::fabs(want)))
            problems.push_back(named(*plugin, i) + " reads " + floatText(static_cast<float>(v)) + " after processing, not " +
                               floatText(static_cast<float>(want)) +
                               (scheduled ? " (the audio thread's last change)" : " (the value set)"));
    }
    log.expectNone("values-while-processing", problems,
                   std::to_string(reads) + " reads of values and texts during " + std::to_string(blocks) +
                       " blocks on an audio thread" + (scheduled ? " that changes them" : "") +
                       "; the values afterwards as they should be");
}

void checkHostedChangesWhileProcessing(const ValidationOptions& options, CheckLog& log, const HostedFactory& make)
{
    std::unique_ptr<HostedPlugin> plugin = make();
    const int count = plugin->numParameters();
    const int blocks = static_cast<int>(kHostedRate * std::min(2.0, options.timedSeconds() / 2.0) / 256);
    const std::size_t frames = static_cast<std::size_t>(blocks) * 256;
    const AudioBlock input = hostedSignal(*plugin, frames, options.seed);
    std::atomic<bool> done{false};
    std::string refused;
    plugin->prepare(kHostedRate, 256);
    AudioBlock rendered;
    std::thread audio(audioThread(*plugin, input, frames, rendered, refused, done));
    std::mt19937 random(options.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    long changes = 0;
    while (!done)
        for (int i = 0; i < count && !done; ++i, ++changes) {
            plugin->setNormalised(i, unit(random));
            plugin->parameterDisplay(i);
        }
    audio.join();
    std::vector<std::string> problems;
    if (!refused.empty())
        problems.push_back("on an audio thread of its own, " + refused);
    else if (const std::string bad = firstNonFinite(rendered); !bad.empty())
        problems.push_back("output not written or not finite at " + bad);
    // The last change of each parameter is what it keeps.
    std::vector<double> wanted(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Drawn from the same generator after the join. How many numbers the loop above used
        // depends on timing, so these values can differ between runs with the same seed.
        wanted[static_cast<std::size_t>(i)] = unit(random);
        plugin->setNormalised(i, wanted[static_cast<std::size_t>(i)]);
    }
    std::unique_ptr<HostedPlugin> reference = make();
    for (int i = 0; i < count; ++i) {
        reference->setNormalised(i, wanted[static_cast<std::size_t>(i)]);
        // Compared exactly: both instances were given the same doubles in the same order, so a
        // difference means that something of the concurrent changes stayed behind.
        if (plugin->nativeValue(i) != reference->nativeValue(i))
            problems.push_back(named(*plugin, i) + " reads " + floatText(static_cast<float>(plugin->nativeValue(i))) +
                               " after the changes, a fresh instance given the same value " +
                               floatText(static_cast<float>(reference->nativeValue(i))));
    }
    log.expectNone("changes-while-processing", problems,
                   std::to_string(changes) + " changes and text reads from a second thread during " +
                       std::to_string(blocks) + " blocks: finite output, the last values kept");
}
