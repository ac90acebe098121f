// What one GrainSize or Window change costs the host's audio thread, at 44.1, 96 and 192 kHz
// with 300 ms grains and 8 voices, beside the length of the 64-frame block it arrives with.
// The change arrives as each format hands it over: an LV2 port read at the start of run, a
// VST 3 parameter change at the start of process (the core's setParameter, then its process),
// a VST 2 setParameter called on the audio thread before processReplacing. Each timed call is
// the change plus the block: every change goes to a grain length no window table holds yet
// (the worst case: a new window, which the audio side fills in over this block and the ones
// after it), with the squared cosine (a sine per entry) or the triangle. The blocks after
// the change are timed too. The counters are described at timeChanges.
#include "bench_support.h"
#include "effect/grain_shift_core.h"
#include "lv2_fixture.h"
#include "vst2/grain_shift_effect.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr std::int32_t kBlock = 64;
constexpr int kLengths = 32;  // more lengths than the engine keeps tables, so none is at hand

// 32 grain sizes just below 300 ms, each a length of its own at any of the rates.
double grainMs(int k) { return 300.0 - 0.05 * k; }
float normalisedGrain(double ms) { return static_cast<float>((ms - 1.0) / 299.0); }
float normalisedWindow(int type) { return static_cast<float>((type - 1) / 9.0); }

using Clock = std::chrono::steady_clock;

// Blocks timed after each change: a window arriving on the audio thread is filled in over the
// blocks that follow it (at 192 kHz and 300 ms, 57,600 entries at 2,048 a 64-frame block).
constexpr int kFollowing = 40;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double mean(const std::vector<double>& v)
{
    double sum = 0.0;
    for (double t : v)
        sum += t;
    return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}

// Times `change(k)` after an untimed `prepare(k)` for each iteration, then `plain` (a block
// and no change) kFollowing times, and reports: block_us, the block's length in real time;
// change_us (mean), change_p99_us and change_max_us, the block that carries the change;
// after_us, the mean over changes of the heaviest block that follows it; plain_us, a block
// long after any change (median); share, the larger of change_us and after_us over block_us.
template <typename Prepare, typename Timed, typename Plain>
void timeChanges(benchmark::State& state, double rate, Prepare prepare, Timed change, Plain plain)
{
    std::vector<double> changes, after, quiet;
    changes.reserve(1 << 16);
    after.reserve(1 << 16);
    int k = 0;
    for (auto _ : state) {
        prepare(k);
        const auto start = Clock::now();
        change(k);
        const double t = seconds(start);
        state.SetIterationTime(t);
        double heaviest = 0.0;
        for (int b = 0; b < kFollowing; ++b) {
            const auto blockStart = Clock::now();
            plain();
            heaviest = std::max(heaviest, seconds(blockStart));
        }
        if (changes.size() < changes.capacity()) {
            changes.push_back(t);
            after.push_back(heaviest);
        }
        k = (k + 1) % kLengths;
    }
    for (int i = 0; i < 2000; ++i) {
        const auto start = Clock::now();
        plain();
        quiet.push_back(seconds(start));
    }
    const double block = kBlock / rate;
    state.counters["block_us"] = block * 1e6;
    state.counters["change_us"] = mean(changes) * 1e6;
    state.counters["change_p99_us"] = bench::quantile(changes, 0.99) * 1e6;
    state.counters["change_max_us"] = bench::quantile(changes, 1.0) * 1e6;
    state.counters["after_us"] = mean(after) * 1e6;
    state.counters["plain_us"] = bench::median(quiet) * 1e6;
    state.counters["share"] = std::max(mean(changes), mean(after)) / block;
}

enum class Change { grainSize, window };

// Arguments: rate in Hz, 0 for a GrainSize change or 1 for a Window change, and the window
// type in force for a GrainSize change (1 triangle, 2 squared cosine). A Window change goes
// from the triangle to the squared cosine at a grain length set (untimed) just before.
struct Case {
    double rate;
    Change change;
    int window;
    explicit Case(const benchmark::State& state)
        : rate(static_cast<double>(state.range(0))), change(state.range(1) == 0 ? Change::grainSize : Change::window),
          window(static_cast<int>(state.range(2)))
    {
    }
};

// Eight voices, 300 ms grains, a fifth up and down, some feedback; the window as the case has it.
bench::Lv2Fixture lv2At(double rate, int window)
{
    float start[kNumParameters] = {8.0f, 300.0f, 1.0f, 7.0f, 0.0f, 20.0f, 70.0f, 0.8f};
    start[kWindow] = static_cast<float>(window);
    return bench::Lv2Fixture(rate, start);
}

void Lv2Run(benchmark::State& state)
{
    const Case c(state);
    bench::Lv2Fixture f = lv2At(c.rate, c.change == Change::window ? 1 : c.window);
    auto run = [&] { f.plugin->run(kBlock); };
    if (c.change == Change::grainSize) {
        timeChanges(state, c.rate, [](int) {}, [&](int k) {
            f.controls[kGrainSize] = static_cast<float>(grainMs(k));
            run();
        }, run);
    } else {
        // The ports are applied in index order: the window goes back first, in a run of its own,
        // so that the new length is built as a triangle only.
        timeChanges(state, c.rate, [&](int k) {
            f.controls[kWindow] = 1.0f;
            f.plugin->run(0);
            f.controls[kGrainSize] = static_cast<float>(grainMs(k));
            f.plugin->run(0);
        }, [&](int) {
            f.controls[kWindow] = 2.0f;
            run();
        }, run);
    }
}

// VST 3's process and a VST 2 host's audio thread reach the core the same way: setParameter
// with the normalised value, then the block.
template <typename Target>
void setAndProcess(benchmark::State& state, Target& target, const Case& c)
{
    target.setParameter(kWindow, normalisedWindow(c.change == Change::window ? 1 : c.window));
    target.block();
    auto block = [&] { target.block(); };
    if (c.change == Change::grainSize) {
        timeChanges(state, c.rate, [](int) {}, [&](int k) {
            target.setParameter(kGrainSize, normalisedGrain(grainMs(k)));
            block();
        }, block);
    } else {
        timeChanges(state, c.rate, [&](int k) {
            target.setParameter(kWindow, normalisedWindow(1));
            target.setParameter(kGrainSize, normalisedGrain(grainMs(k)));
            target.block();
        }, [&](int) {
            target.setParameter(kWindow, normalisedWindow(2));
            block();
        }, block);
    }
}

struct CoreTarget {
    GrainShiftCore& core;
    bench::Stereo io = bench::noise(kBlock);
    void setParameter(std::int32_t index, float value) { core.setParameter(index, value); }
    void block()
    {
        core.process(io.l.data(), io.r.data(), io.l.data(), io.r.data(), kBlock, GrainShiftCore::Output::replace);
    }
};

VstIntPtr VST_CALL hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct Vst2Target {
    GrainShiftEffect& effect;
    bench::Stereo in = bench::noise(kBlock), out = bench::noise(kBlock);
    void setParameter(std::int32_t index, float value) { effect.setParameter(index, value); }
    void block()
    {
        float* inputs[2] = {in.l.data(), in.r.data()};
        float* outputs[2] = {out.l.data(), out.r.data()};
        effect.processReplacing(inputs, outputs, kBlock);
    }
};

void Vst3ProcessPath(benchmark::State& state)
{
    const Case c(state);
    auto core = std::make_unique<GrainShiftCore>();
    core->setSampleRate(c.rate);
    core->setParameter(kNumVoices, 1.0f);
    core->setParameter(kCoarse, 0.6458333f);
    CoreTarget target{*core};
    setAndProcess(state, target, c);
}

void Vst2SetParameterOnAudioThread(benchmark::State& state)
{
    const Case c(state);
    auto effect = std::make_unique<GrainShiftEffect>(hostCallback);
    effect->setSampleRate(static_cast<float>(c.rate));
    effect->resume();
    effect->setParameter(kNumVoices, 1.0f);
    effect->setParameter(kCoarse, 0.6458333f);
    Vst2Target target{*effect};
    setAndProcess(state, target, c);
}

void cases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"rate", "window_change", "window"});
    for (const std::int64_t rate : {44100, 96000, 192000}) {
        b->Args({rate, 0, 1});
        b->Args({rate, 0, 2});
        b->Args({rate, 1, 2});
    }
    b->UseManualTime()->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(Lv2Run)->Apply(cases);
BENCHMARK(Vst3ProcessPath)->Apply(cases);
BENCHMARK(Vst2SetParameterOnAudioThread)->Apply(cases);

BENCHMARK_MAIN();
