// What every check group of `veltrana-host validate` shares: the options, the way a check reports,
// fresh plug-in instances in a known state, test signals and audio comparisons.
#pragma once

#include "host/formats/vst2/vst2_host_callback.h"
#include "host/formats/vst2/vst2_plugin.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ValidationOptions {
    std::filesystem::path plugin;
    int strictness = 5;    // 1 to 10: higher adds checks and runs them longer
    double seconds = 0.0;  // length of the timed checks; 0 = from the strictness
    std::uint32_t seed = 1;

    // The timed checks' length: --seconds, else 0.5 s per strictness level.
    double timedSeconds() const { return seconds > 0.0 ? seconds : 0.5 * strictness; }
};

// The strictness from which the validator sends what no host sends (edge and garbage
// arguments) and from which the departures from the interface that hosts tolerate fail.
constexpr int kStrictFrom = 8;
// A lock or an allocation on the audio thread: a warning below this strictness.
constexpr int kRealtimeFailsFrom = 7;

// warned: a departure that hosts tolerate, or a comparison whose own baseline already differs.
// The numbers travel between processes: keep their order.
enum class CheckStatus { passed, failed, skipped, warned };

// What one check found: defects fail it at every strictness; departures from the interface
// that hosts tolerate warn below the strictness from which they fail.
class Findings {
public:
    explicit Findings(int strictness) : level(strictness) {}
    void defect(std::string text) { defects.push_back(std::move(text)); }
    void departure(int failFrom, std::string text)
    {
        (level >= failFrom ? defects : departures).push_back(std::move(text));
    }
    // A comparison that cannot fail: its baseline already differs.
    void warning(std::string text) { departures.push_back(std::move(text)); }

    std::vector<std::string> defects;
    std::vector<std::string> departures;

private:
    int level;
};

struct CheckResult {
    std::string name;  // "group/check"
    CheckStatus status = CheckStatus::passed;
    std::string detail;
};

// Collects the results of one group's checks. The group runs on the UI thread (the
// validator's main thread); its helper threads report through it only after joining.
class CheckLog {
public:
    explicit CheckLog(std::string group) : groupName(std::move(group)) {}
    virtual ~CheckLog() = default;

    void pass(std::string_view check, std::string detail = {}) { add(check, CheckStatus::passed, std::move(detail)); }
    void fail(std::string_view check, std::string detail) { add(check, CheckStatus::failed, std::move(detail)); }
    void skip(std::string_view check, std::string reason) { add(check, CheckStatus::skipped, std::move(reason)); }
    void warn(std::string_view check, std::string detail) { add(check, CheckStatus::warned, std::move(detail)); }
    // Passes when `problems` is empty, else fails with the first few of them.
    void expectNone(std::string_view check, const std::vector<std::string>& problems, std::string passDetail = {});
    // Fails with the defects, else warns with the departures, else passes.
    void judge(std::string_view check, const Findings& findings, std::string passDetail = {});
    // The plug-in could not be loaded at all: the remaining groups have nothing to check.
    void fatal(std::string detail);
    // What the group is doing now, for the report should the plug-in crash during it.
    virtual void step(const std::string&) {}

    const std::string& group() const { return groupName; }
    const std::vector<CheckResult>& results() const { return collected; }
    bool isFatal() const { return fatalSeen; }

protected:
    virtual void add(std::string_view check, CheckStatus status, std::string detail);

private:
    std::string groupName;
    std::vector<CheckResult> collected;
    bool fatalSeen = false;
};

struct CheckGroup {
    int number;
    std::string_view name;
    void (*run)(const ValidationOptions& options, CheckLog& log);
};

// The VST 2 groups, in the order they run.
std::span<const CheckGroup> checkGroups();

// One loaded effect with its own host context, opened, at a sample rate and the largest block
// size it will be given, mains on. Throws HostError when it cannot be loaded. UI thread.
class Instance {
public:
    explicit Instance(const std::filesystem::path& path, double sampleRate = 44100.0, VstInt32 blockSize = 512,
                      bool resume = true);
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    Vst2Plugin& operator*() { return plugin; }
    Vst2Plugin* operator->() { return &plugin; }
    AEffect& effect() { return plugin.effect(); }
    int inputs() { return plugin.effect().numInputs; }
    int outputs() { return plugin.effect().numOutputs; }

    Vst2HostContext host;
    Vst2Plugin plugin;
};

// Channels of samples, one vector each, and the float** a process call takes.
class AudioBlock {
public:
    AudioBlock() = default;
    AudioBlock(int channels, std::size_t frames, float fill = 0.0f);
    AudioBlock(const AudioBlock& other);
    AudioBlock& operator=(const AudioBlock& other);

    int channels() const { return static_cast<int>(data.size()); }
    std::size_t frames() const { return data.empty() ? 0 : data[0].size(); }
    std::vector<float>& channel(int c) { return data[static_cast<std::size_t>(c)]; }
    const std::vector<float>& channel(int c) const { return data[static_cast<std::size_t>(c)]; }
    // Pointers to the channels starting at frame `offset`; never null, even without channels.
    float** pointers(std::size_t offset = 0);

private:
    std::vector<std::vector<float>> data;
    std::vector<float*> table;
    float spare = 0.0f;  // what a channel-less table points at

public:
    // Set by render: where the plug-in wrote past the end of the host's output buffers.
    std::string overrun;
};

// A deterministic test signal within +-0.8: a few sines per channel and a little noise.
AudioBlock makeSignal(int channels, std::size_t frames, double sampleRate, std::uint32_t seed);

enum class ProcessMode { replacing, replacingInPlace, accumulating };

// Runs `input` through the plug-in in blocks of `block` frames and returns its outputs.
// Accumulating calls start from outputs holding `accumulateBase`. The in-place mode needs as
// many inputs as outputs. Each call gets output buffers of exactly its length with guard
// samples behind them; a write past the end is recorded in the result's `overrun`. Runs in
// the floating-point mode of a plain thread. Audio thread (the caller's).
AudioBlock render(Vst2Plugin& plugin, const AudioBlock& input, std::size_t block, ProcessMode mode,
                  float accumulateBase = 0.0f);

// Where two renders differ by more than `tolerance` (absolute), in words; empty when they
// do not. Exact comparison with tolerance 0 (NaN equals NaN).
std::string firstDifference(const AudioBlock& expected, const AudioBlock& actual, double tolerance,
                            std::size_t fromFrame = 0);
// The first `frames` frames of a block.
AudioBlock firstFrames(const AudioBlock& block, std::size_t frames);
// How long the VST 3 and CLAP groups' renders at 44.1 kHz are: a quarter of the timed
// checks' length, from 0.25 s to 2 s.
std::size_t formatRenderFrames(const ValidationOptions& options);

// Where an output sample is not finite, in words; empty when all are.
std::string firstNonFinite(const AudioBlock& block, std::size_t fromFrame = 0);

// The frames at the start of a render that comparisons leave out: gain ramps and smoothing
// that start from nothing, or move once a call, may depend on the block size. A tenth of a
// second, and at least eight calls of the largest block compared.
std::size_t settlingFrames(double sampleRate, std::size_t largestBlock);

// Waits as long as a host lets pass between loading a plug-in and playing: plug-ins that
// prepare tables or impulse responses on a thread of their own have them ready by then.
void letSettle();

// What a comparison of two renders can expect at best: the output of a lone instance, and
// where a second lone instance, made after the first and given the same, already differs.
struct Baseline {
    AudioBlock output;
    std::string spread;        // empty when the two are the same
    std::size_t settled = 0;  // the settling time, in frames
};

// A fresh instance declared for `block` frames at `sampleRate`, given `settings` (one value
// per parameter, or none), settles and renders `input` in blocks of `block`.
AudioBlock renderFresh(const ValidationOptions& options, const AudioBlock& input, double sampleRate,
                       std::size_t block, ProcessMode mode, const std::vector<float>& settings = {});
// `largestBlock`: of the renders to be compared with it (0: `block`).
Baseline makeBaseline(const ValidationOptions& options, const AudioBlock& input, double sampleRate, std::size_t block,
                      double tolerance, const std::vector<float>& settings = {}, std::size_t largestBlock = 0);
// `actual` against the baseline's output from the settling time on: when it differs and the
// baseline does not, a defect, or with `failFrom` a departure failing from that strictness;
// a warning that says so when the baseline differs too.
void compareWithBaseline(Findings& findings, const Baseline& baseline, const AudioBlock& actual, double tolerance,
                         const std::string& what, int failFrom = 0);

// The floating-point mode of a plain thread: round to nearest, no flush-to-zero, no
// denormals-are-zero. Host processing threads start so; a plug-in built with -ffast-math
// switches the thread that loads it.
void usePlainFloatingPointMode();
// The calling thread's mode in words ("round to nearest"), for comparing and reporting.
std::string floatingPointMode();

// "parameter 3 (Coarse)"
std::string parameterText(Vst2Plugin& plugin, VstInt32 index);
std::string floatText(float value);

// Runs `work` on `threads` threads at once, each in the plain floating-point mode, and waits
// for all of them.
void runTogether(int threads, const std::function<void(int thread)>& work);

// The groups, each in its own file.
void checkEntry(const ValidationOptions& options, CheckLog& log);
void checkLifecycle(const ValidationOptions& options, CheckLog& log);
void checkDispatcher(const ValidationOptions& options, CheckLog& log);
void checkParameters(const ValidationOptions& options, CheckLog& log);
void checkProcessing(const ValidationOptions& options, CheckLog& log);
void checkRealtime(const ValidationOptions& options, CheckLog& log);
void checkPrograms(const ValidationOptions& options, CheckLog& log);
void checkEditor(const ValidationOptions& options, CheckLog& log);
void checkBadAudio(const ValidationOptions& options, CheckLog& log);
void checkState(const ValidationOptions& options, CheckLog& log);
void checkConcurrency(const ValidationOptions& options, CheckLog& log);
