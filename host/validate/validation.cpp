/*
 * Collects check results and provides the audio tools that checks share. Instance brings a plug-in
 * up, makeSignal makes the input, render drives the plug-in call by call and watches for overruns,
 * and firstDifference compares two outputs. makeBaseline renders twice to learn whether the
 * plug-in repeats itself, and compareWithBaseline weighs another rendering against that. The
 * outcome reaches CheckLog as problems or Findings, which it turns into one result per check.
 */
#include "host/validate/validation.h"

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <random>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

std::string summary(const std::vector<std::string>& problems)
{
    // The list must not be empty. Three entries are spelled out and the rest counted: five
    // problems end in "; and 2 more".
    std::string detail = problems.front();
    for (std::size_t i = 1; i < problems.size() && i < 3; ++i)
        detail += "; " + problems[i];
    if (problems.size() > 3)
        detail += "; and " + std::to_string(problems.size() - 3) + " more";
    return detail;
}

}  // namespace

void CheckLog::add(std::string_view check, CheckStatus status, std::string detail)
{
    collected.push_back({groupName + "/" + std::string(check), status, std::move(detail)});
}

void CheckLog::expectNone(std::string_view check, const std::vector<std::string>& problems, std::string passDetail)
{
    if (problems.empty()) {
        pass(check, std::move(passDetail));
        return;
    }
    fail(check, summary(problems));
}

void CheckLog::judge(std::string_view check, const Findings& findings, std::string passDetail)
{
    if (!findings.defects.empty()) {
        std::string detail = summary(findings.defects);
        if (!findings.departures.empty())
            detail += " (also: " + summary(findings.departures) + ")";
        fail(check, detail);
    } else if (!findings.departures.empty()) {
        warn(check, summary(findings.departures));
    } else {
        pass(check, std::move(passDetail));
    }
}

void CheckLog::fatal(std::string detail)
{
    // The flag is set before the result is added, so that PipeLog::add, which writes it into the
    // same line, sees it.
    fatalSeen = true;
    fail("load", std::move(detail));
}

std::span<const CheckGroup> checkGroups()
{
    // Static, because the returned span points into the table. The numbers count: runGroup treats
    // a HostError in group 1 as a plug-in that does not load.
    static constexpr CheckGroup kGroups[] = {
        {1, "entry", checkEntry},           {2, "lifecycle", checkLifecycle},     {3, "dispatcher", checkDispatcher},
        {4, "parameters", checkParameters}, {5, "processing", checkProcessing},   {6, "realtime", checkRealtime},
        {7, "programs", checkPrograms},     {8, "state", checkState},             {9, "editor", checkEditor},
        {10, "concurrency", checkConcurrency}, {11, "bad-audio", checkBadAudio},
    };
    return kGroups;
}

Instance::Instance(const std::filesystem::path& path, double sampleRate, VstInt32 blockSize, bool resume)
    : plugin(path, host)
{
    // Sample rate and block size are set before the mains go on, so the plug-in starts with the
    // values it will run at. Without resume that last step is left to the caller.
    plugin.open();
    plugin.setSampleRate(sampleRate);
    plugin.setBlockSize(blockSize);
    if (resume)
        plugin.setMainsOn(true);
}

AudioBlock::AudioBlock(int channels, std::size_t frames, float fill)
    : data(static_cast<std::size_t>(channels > 0 ? channels : 0), std::vector<float>(frames, fill))
{
}

// The pointer table is left out of copies, since its entries point into the other block's samples;
// pointers() builds it anew.
AudioBlock::AudioBlock(const AudioBlock& other) : data(other.data), overrun(other.overrun) {}

AudioBlock& AudioBlock::operator=(const AudioBlock& other)
{
    data = other.data;
    overrun = other.overrun;
    table.clear();
    return *this;
}

// The table is rebuilt on each call, so an array returned earlier must not be used after the next
// one. A block without channels hands out the address of spare, never an empty table.
float** AudioBlock::pointers(std::size_t offset)
{
    table.clear();
    for (auto& samples : data)
        table.push_back(samples.data() + offset);
    if (table.empty())
        table.push_back(&spare);
    return table.data();
}

// One generator serves all channels in turn, so the same arguments give the same signal again.
// Channel 0 gets a base between 110 and 137.2 Hz, channel 1 between 137.5 and 171.5 Hz. The three
// sines and the noise add up to at most 0.4 + 0.2 + 0.1 + 0.05 = 0.75, below full scale.
AudioBlock makeSignal(int channels, std::size_t frames, double sampleRate, std::uint32_t seed)
{
    AudioBlock block(channels, frames);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    for (int c = 0; c < channels; ++c) {
        const double base = 110.0 * (1.0 + c * 0.25) * (1.0 + (random() % 100) / 400.0);
        auto& samples = block.channel(c);
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            const double tone = 0.4 * std::sin(2.0 * std::numbers::pi * base * t) + 0.2 * std::sin(2.0 * std::numbers::pi * base * 2.01 * t) +
                                0.1 * std::sin(2.0 * std::numbers::pi * base * 4.97 * t);
            samples[i] = static_cast<float>(tone) + noise(random);
        }
    }
    return block;
}

namespace {

// Behind each output buffer: a signalling NaN no plug-in computes.
constexpr std::size_t kGuardSamples = 64;
constexpr std::uint32_t kGuardBits = 0x7FA5A5A5u;

float guardSample()
{
    float sample;
    std::memcpy(&sample, &kGuardBits, sizeof sample);
    return sample;
}

// The bits are compared because a NaN is unequal to everything, itself included.
bool isGuard(float sample)
{
    std::uint32_t bits;
    std::memcpy(&bits, &sample, sizeof bits);
    return bits == kGuardBits;
}

}  // namespace

// Sends the input through in calls of block frames and puts the output together again. 1,000
// frames at a block of 512 make calls of 512 and 488; in the second, the guard fills the 24 unused
// frames and the 64 behind them. A changed guard sample sets overrun, and only the first case is
// kept.
AudioBlock render(Vst2Plugin& plugin, const AudioBlock& input, std::size_t block, ProcessMode mode, float accumulateBase)
{
    usePlainFloatingPointMode();
    const int outputs = plugin.effect().numOutputs;
    const std::size_t frames = input.frames();
    if (block == 0)
        block = 1;
    const bool inPlace = mode == ProcessMode::replacingInPlace;
    AudioBlock result(inPlace ? input.channels() : outputs, frames);
    // The plug-in gets a copy, so one that writes to its inputs leaves the caller's signal as it
    // was.
    AudioBlock in = input;
    // The buffers of one call: exactly `count` frames, then the guard.
    AudioBlock call(inPlace ? input.channels() : outputs, block + kGuardSamples);
    for (std::size_t start = 0; start < frames; start += block) {
        const std::size_t count = std::min(block, frames - start);
        for (int c = 0; c < call.channels(); ++c) {
            auto& samples = call.channel(c);
            if (inPlace)
                std::copy_n(in.channel(c).begin() + static_cast<std::ptrdiff_t>(start), count, samples.begin());
            else
                std::fill_n(samples.begin(), count, mode == ProcessMode::accumulating ? accumulateBase : 0.0f);
            std::fill(samples.begin() + static_cast<std::ptrdiff_t>(count), samples.end(), guardSample());
        }
        float** out = call.pointers();
        const auto n = static_cast<VstInt32>(count);
        switch (mode) {
        case ProcessMode::replacing: plugin.processReplacing(in.pointers(start), out, n); break;
        case ProcessMode::replacingInPlace: plugin.processReplacing(out, out, n); break;
        case ProcessMode::accumulating: plugin.processAccumulating(in.pointers(start), out, n); break;
        }
        for (int c = 0; c < call.channels(); ++c) {
            const auto& samples = call.channel(c);
            const auto past = samples.begin() + static_cast<std::ptrdiff_t>(count);
            if (result.overrun.empty() && !std::all_of(past, samples.end(), isGuard))
                result.overrun = "wrote past the end of the host's output buffer (channel " + std::to_string(c) +
                                 ", a call of " + std::to_string(count) + " frames)";
            std::copy(samples.begin(), past, result.channel(c).begin() + static_cast<std::ptrdiff_t>(start));
        }
    }
    return result;
}

std::size_t settlingFrames(double sampleRate, std::size_t largestBlock)
{
    // At 44,100 Hz this is 4,410 frames for blocks of 512, where 8 * 512 is only 4,096, but 8,192
    // for blocks of 1,024.
    return std::max(static_cast<std::size_t>(sampleRate / 10.0), 8 * largestBlock);
}

AudioBlock firstFrames(const AudioBlock& block, std::size_t frames)
{
    // frames must not exceed the length of block, as the copy below does not check it.
    AudioBlock out(block.channels(), frames);
    for (int c = 0; c < block.channels(); ++c)
        std::copy(block.channel(c).begin(), block.channel(c).begin() + static_cast<std::ptrdiff_t>(frames),
                  out.channel(c).begin());
    return out;
}

std::size_t formatRenderFrames(const ValidationOptions& options)
{
    // 2.5 timed seconds give 0.625 s or 27,562 frames; the result stays between 11,025 and 88,200.
    return static_cast<std::size_t>(44100.0 * std::clamp(options.timedSeconds() / 4.0, 0.25, 2.0));
}

void letSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

AudioBlock renderFresh(const ValidationOptions& options, const AudioBlock& input, double sampleRate,
                       std::size_t block, ProcessMode mode, const std::vector<float>& settings)
{
    Instance instance(options.plugin, sampleRate, static_cast<VstInt32>(block));
    for (std::size_t i = 0; i < settings.size(); ++i)
        instance->setParameter(static_cast<VstInt32>(i), settings[i]);
    letSettle();
    return render(*instance, input, block, mode);
}

Baseline makeBaseline(const ValidationOptions& options, const AudioBlock& input, double sampleRate, std::size_t block,
                      double tolerance, const std::vector<float>& settings, std::size_t largestBlock)
{
    // The same input goes through two fresh instances. spread stays empty when they agree within
    // the tolerance after the settling frames, otherwise it describes where they first part.
    // largestBlock lets the settling cover a later rendering in larger blocks: 4,096 at 44,100 Hz
    // gives 32,768 frames.
    Baseline baseline;
    baseline.output = renderFresh(options, input, sampleRate, block, ProcessMode::replacing, settings);
    const AudioBlock second = renderFresh(options, input, sampleRate, block, ProcessMode::replacing, settings);
    baseline.settled = settlingFrames(sampleRate, std::max(block, largestBlock));
    baseline.spread = firstDifference(baseline.output, second, tolerance, baseline.settled);
    return baseline;
}

void compareWithBaseline(Findings& findings, const Baseline& baseline, const AudioBlock& actual, double tolerance,
                         const std::string& what, int failFrom)
{
    const std::string difference = firstDifference(baseline.output, actual, tolerance, baseline.settled);
    if (difference.empty())
        return;
    // A difference counts against the plug-in only if it repeats itself: then it is a departure
    // with failFrom as its strictness, or a defect when failFrom is 0. With a non-empty spread the
    // plug-in varies anyway, so it becomes a warning.
    if (baseline.spread.empty() && failFrom > 0)
        findings.departure(failFrom, what + " at " + difference);
    else if (baseline.spread.empty())
        findings.defect(what + " at " + difference);
    else
        findings.warning(what + " at " + difference + ", but two lone instances made one after the other already differ (at " +
                         baseline.spread + ")");
}

void usePlainFloatingPointMode()
{
    std::fesetround(FE_TONEAREST);
#if defined(__x86_64__) || defined(__i386__)
    // Round to nearest, every exception masked, FTZ and DAZ off: what a new thread starts with.
    _mm_setcsr(0x1F80);
#elif defined(__aarch64__)
    std::uint64_t fpcr;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    fpcr &= ~((std::uint64_t{1} << 24) | (std::uint64_t{3} << 22));  // FZ off, round to nearest
    __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
#endif
}

std::string floatingPointMode()
{
    // After usePlainFloatingPointMode the text is exactly "round to nearest"; each deviation adds
    // words to it.
    std::string mode;
    switch (std::fegetround()) {
    case FE_TONEAREST: mode = "round to nearest"; break;
    case FE_DOWNWARD: mode = "round down"; break;
    case FE_UPWARD: mode = "round up"; break;
    case FE_TOWARDZERO: mode = "round toward zero"; break;
    default: mode = "an unknown rounding"; break;
    }
#if defined(__x86_64__) || defined(__i386__)
    const unsigned csr = _mm_getcsr();
    if (csr & 0x8000u)
        mode += ", flush-to-zero";
    if (csr & 0x0040u)
        mode += ", denormals-are-zero";
    if ((csr & 0x1F80u) != 0x1F80u)
        mode += ", floating-point exceptions unmasked";
#elif defined(__aarch64__)
    std::uint64_t fpcr;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    if (fpcr & (std::uint64_t{1} << 24))
        mode += ", flush-to-zero";
#endif
    return mode;
}

std::string floatText(float value)
{
    char text[32];
    // Nine significant digits tell any two floats apart: 0.1f prints as 0.100000001.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

std::string firstDifference(const AudioBlock& expected, const AudioBlock& actual, double tolerance, std::size_t fromFrame)
{
    if (expected.channels() != actual.channels() || expected.frames() != actual.frames())
        return "the outputs differ in shape";
    // First means the lowest channel, then the earliest frame in it. A fromFrame at or past the
    // end compares nothing, which reads as no difference.
    for (int c = 0; c < expected.channels(); ++c) {
        const auto& a = expected.channel(c);
        const auto& b = actual.channel(c);
        for (std::size_t i = fromFrame; i < a.size(); ++i) {
            const bool bothNaN = std::isnan(a[i]) && std::isnan(b[i]);
            // Two NaNs count as equal here, although == says otherwise; at a tolerance of 0 the
            // rest is compared with ==, so 0.0 and -0.0 match too.
            const bool same = tolerance == 0.0 ? (a[i] == b[i] || bothNaN)
                                               : (bothNaN || std::fabs(static_cast<double>(a[i]) - b[i]) <= tolerance);
            if (!same)
                return "channel " + std::to_string(c) + " frame " + std::to_string(i) + ": " + floatText(b[i]) +
                       " instead of " + floatText(a[i]);
        }
    }
    return {};
}

std::string firstNonFinite(const AudioBlock& block, std::size_t fromFrame)
{
    for (int c = 0; c < block.channels(); ++c) {
        const auto& samples = block.channel(c);
        for (std::size_t i = fromFrame; i < samples.size(); ++i)
            if (!std::isfinite(samples[i]))
                return "channel " + std::to_string(c) + " frame " + std::to_string(i) + " is " + floatText(samples[i]);
    }
    return {};
}

std::string parameterText(Vst2Plugin& plugin, VstInt32 index)
{
    const std::string name = plugin.parameterName(index);
    return "parameter " + std::to_string(index) + (name.empty() ? std::string() : " (" + name + ")");
}

void runTogether(int threads, const std::function<void(int thread)>& work)
{
    std::vector<std::thread> running;
    // t is captured by value because the loop goes on changing it; work can be captured by
    // reference because the joins below finish before it goes away. work must not throw: an
    // exception leaving a thread ends the program.
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&work, t] {
            usePlainFloatingPointMode();
            work(t);
        });
    for (auto& thread : running)
        thread.join();
}
