// What a grain-size change and a window change cost with 8 voices, at 1 ms and at 300 ms
// grains, in the engine (the window is rebuilt over the entries that change, once for all
// voices that share it) and in the plain reference (every voice rebuilds all 262,144 entries).
// Each change goes to a length or shape that no table holds yet, so every call rebuilds.
#include "bench_support.h"
#include "engine/voice_bank.h"
#include "reference_voice_bank.h"

#include <chrono>
#include <memory>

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

}  // namespace

// Arguments: grain size in ms (1 or 300), and for GrainSize the window type (1 triangle, 2 squared cosine).
BENCHMARK_TEMPLATE(GrainSize, ReferenceVoiceBank)->ArgNames({"ms", "window"})->ArgsProduct({{1, 300}, {1, 2}})
    ->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(GrainSize, VoiceBank)->ArgNames({"ms", "window"})->ArgsProduct({{1, 300}, {1, 2}})
    ->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Window, ReferenceVoiceBank)->ArgName("ms")->Arg(1)->Arg(300)->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Window, VoiceBank)->ArgName("ms")->Arg(1)->Arg(300)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
