// What a grain-size change and a window change cost with 8 voices, at 1 ms and at 300 ms
// grains, in the engine (the window is rebuilt over the entries that change, once for all
// voices that share it) and in the plain reference (every voice rebuilds all 262,144 entries).
// Each change goes to a length or shape that no table holds yet, so every call rebuilds.
// Then the same through the plug-in's setParameter, alone and as a host's audio thread meets
// it: automation on that thread while the user turns the GrainSize and Window knobs on another.
#include "bench_support.h"
#include "engine/voice_bank.h"
#include "reference_voice_bank.h"
#include "vst2/grain_shift_effect.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr int kLengths = 32;  // more lengths than the engine keeps tables, so none is at hand

// Grain sizes in ms giving 32 different lengths just above 1 ms or just below 300 ms.
double grainMs(double around, int k)
{
    return around < 2.0 ? (44 + k + 0.5) / 44.1 : (13230 - k + 0.5) / 44.1;
}

template <typename Bank>
void prepare(Bank& bank, int window)
{
    bank.setNumVoices(8);
    bank.setWindow(window);
    bank.setPitch(7.0);
}

// GrainSize: each call converts, rebuilds and resets all eight voices.
template <typename Bank>
void GrainSize(benchmark::State& state)
{
    const double around = static_cast<double>(state.range(0));
    const auto window = static_cast<int>(state.range(1));
    auto bank = std::make_unique<Bank>();
    prepare(*bank, window);
    int k = 0;
    for (auto _ : state) {
        const double ms = grainMs(around, k);
        const auto start = std::chrono::steady_clock::now();
        bank->setGrainSize(ms);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        k = (k + 1) % kLengths;
    }
}

// Window: the shape changes at a grain length that was just set (untimed), so the new shape's
// table has to be built.
template <typename Bank>
void Window(benchmark::State& state)
{
    const double around = static_cast<double>(state.range(0));
    auto bank = std::make_unique<Bank>();
    prepare(*bank, 1);
    int k = 0;
    int shape = 1;
    for (auto _ : state) {
        bank->setGrainSize(grainMs(around, k));
        shape = shape == 1 ? 2 : 1;
        const auto start = std::chrono::steady_clock::now();
        bank->setWindow(shape);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        k = (k + 1) % kLengths;
    }
}

VstIntPtr VST_CALL host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

AEffect* eightVoiceEffect()
{
    AEffect* e = createGrainShiftEffect(host);
    e->setParameter(e, kNumVoices, 1.0f);
    e->setParameter(e, kCoarse, 0.65f);
    return e;
}

float normalisedGrain(double ms) { return static_cast<float>((ms - 1.0) / 299.0); }

// The plug-in's setParameter on one thread: GrainSize (argument: ms, 1 or 300) through 32
// new lengths, or DryWet (argument 0), which touches no table.
void EffectSetParameter(benchmark::State& state)
{
    const double around = static_cast<double>(state.range(0));
    AEffect* e = eightVoiceEffect();
    int k = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (around == 0.0)
            e->setParameter(e, kDryWet, static_cast<float>(k) / kLengths);
        else
            e->setParameter(e, kGrainSize, normalisedGrain(grainMs(around, k)));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        k = (k + 1) % kLengths;
    }
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}

// This thread automates DryWet, as a host's audio thread does, while a second thread sweeps
// GrainSize near 300 ms and the window, as fast as it can (argument 0) or with a pause of that
// many microseconds after each pair (a fast knob drag sends about one change a millisecond):
// what one automation call costs the audio thread (median, 99.9th percentile, maximum).
void AudioThreadSetterBesideKnobs(benchmark::State& state)
{
    const auto pause = std::chrono::microseconds(state.range(0));
    AEffect* e = eightVoiceEffect();
    std::atomic<bool> stop{false};
    std::thread knobs([&] {
        for (int k = 0; !stop.load(std::memory_order_relaxed); ++k) {
            e->setParameter(e, kGrainSize, normalisedGrain(grainMs(300, k % kLengths)));
            e->setParameter(e, kWindow, (k & 1) ? 0.1f : 0.0f);
            if (pause.count() > 0)
                std::this_thread::sleep_for(pause);
        }
    });
    std::vector<double> times;
    times.reserve(1 << 20);
    int k = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        e->setParameter(e, kDryWet, static_cast<float>(k) / kLengths);
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(t);
        if (times.size() < times.capacity())
            times.push_back(t);
        k = (k + 1) % kLengths;
    }
    stop.store(true);
    knobs.join();
    state.counters["median_us"] = bench::median(times) * 1e6;
    state.counters["p999_us"] = bench::quantile(times, 0.999) * 1e6;
    state.counters["max_us"] = bench::quantile(times, 1.0) * 1e6;
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace

// Arguments: grain size in ms (1 or 300), and for GrainSize the window type (1 triangle, 2 squared cosine).
BENCHMARK_TEMPLATE(GrainSize, ReferenceVoiceBank)->ArgNames({"ms", "window"})->ArgsProduct({{1, 300}, {1, 2}})
    ->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(GrainSize, VoiceBank)->ArgNames({"ms", "window"})->ArgsProduct({{1, 300}, {1, 2}})
    ->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Window, ReferenceVoiceBank)->ArgName("ms")->Arg(1)->Arg(300)->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Window, VoiceBank)->ArgName("ms")->Arg(1)->Arg(300)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK(EffectSetParameter)->ArgName("ms")->Arg(0)->Arg(1)->Arg(300)->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(AudioThreadSetterBesideKnobs)->ArgName("pause_us")->Arg(0)->Arg(1000)->Iterations(20000)->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
