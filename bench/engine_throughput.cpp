// Engine throughput: 60 s of stereo noise through the bank at +7 semitones with 30.9 ms
// grains, for 0, 2, 4 and 8 voices, in the plain reference loop, in the engine frame by frame
// (processFrame) and in the engine's block loop (processBlock, 512 frames, both versions).
#include "bench_support.h"
#include "engine/voice_bank.h"
#include "reference_voice_bank.h"

#include <memory>

namespace {

// At 44,100 frames a second this is 2,646,000 frames per channel, and one benchmark iteration goes
// through all of them once.
constexpr std::size_t kFrames = static_cast<std::size_t>(60 * bench::kRate);

// The noise is made on the first call and then shared, so every benchmark in the process reads the
// same samples. Callers fetch it before their timing loop, which keeps its generation out of the
// figures.
const bench::Stereo& input()
{
    static const bench::Stereo s = bench::noise(kFrames);
    return s;
}

// A template because the reference bank and the engine are set through the same calls; both must
// get identical values for their times to be comparable.
template <typename Bank>
void configure(Bank& bank, int voices)
{
    bank.setNumVoices(voices);
    bank.setGrainSize(30.9);
    bank.setWindow(1);
    bank.setPitch(7.0);
    bank.setFeedback(0.0);
    bank.setDryWet(100.0);
    bank.setSpread(1.0);
}

// One frame per call, as the plain reference loop runs.
template <typename Bank>
void Frames(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    auto bank = std::make_unique<Bank>();
    configure(*bank, voices);
    const bench::Stereo& in = input();
    bench::Stereo out{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    for (auto _ : state) {
        // The bank is not reset between iterations, so each pass starts from the state the last
        // one left.
        for (std::size_t i = 0; i < kFrames; ++i)
            bank->processFrame(&in.l[i], &in.r[i], &out.l[i], &out.r[i]);
        benchmark::DoNotOptimize(out.l.data());
    }
    // With 0 voices the per-voice counter is left out; with 8, an iteration counts as 21,168,000
    // voice-samples.
    bench::reportThroughput(state, kFrames, voices);
}
void ReferenceFrames(benchmark::State& state) { Frames<ReferenceVoiceBank>(state); }
void EngineFrames(benchmark::State& state) { Frames<VoiceBank>(state); }

template <VoiceBank::Kernel K>
void EngineBlocks(benchmark::State& state)
{
    // This has to come before the kernel is selected and run, since AVX2 code cannot execute on a
    // processor without it. The baseline instantiation never takes this branch.
    if (K == VoiceBank::Kernel::avx2 && !VoiceBank::wideKernelAvailable()) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    const int voices = static_cast<int>(state.range(0));
    auto bank = std::make_unique<VoiceBank>();
    bank->selectKernel(K);
    configure(*bank, voices);
    const bench::Stereo& in = input();
    bench::Stereo out{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    constexpr std::size_t kBlock = 512;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kFrames; i += kBlock) {
            // kFrames is no multiple of 512: after 5,167 full blocks the last call gets the
            // remaining 496 frames, which keeps it inside the buffers.
            const auto n = static_cast<std::int32_t>(std::min(kBlock, kFrames - i));
            bank->processBlock(&in.l[i], &in.r[i], &out.l[i], &out.r[i], n, VoiceBank::Output::replace);
        }
        benchmark::DoNotOptimize(out.l.data());
    }
    bench::reportThroughput(state, kFrames, voices);
}

}  // namespace

BENCHMARK(ReferenceFrames)->ArgName("voices")->Arg(0)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineFrames)->ArgName("voices")->Arg(0)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(EngineBlocks, VoiceBank::Kernel::baseline)
    ->ArgName("voices")->Arg(0)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(EngineBlocks, VoiceBank::Kernel::avx2)
    ->ArgName("voices")->Arg(0)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
