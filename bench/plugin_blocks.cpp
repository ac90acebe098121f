// The whole plug-in through its AEffect record's processReplacing in blocks of 64, 512 and
// 4096 frames, beside the bare engine's block loop at the same sizes, with the settings of
// the throughput figures (8 voices, +7 semitones, 30.9 ms grains): the difference is what
// the effect adds per block (taking over settings, its floating-point mode, the calls
// through the record).
#include "bench_support.h"
#include "engine/voice_bank.h"
#include "vst2/grain_shift_effect.h"

#include <memory>

namespace {

constexpr std::size_t kFrames = 1 << 16;  // a second and a half of noise, read round and round

VstIntPtr VST_CALL host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

const bench::Stereo& input()
{
    static const bench::Stereo s = bench::noise(kFrames + 4096);
    return s;
}

void Plugin(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    AEffect* e = createGrainShiftEffect(host);
    e->setParameter(e, kNumVoices, 1.0f);
    e->setParameter(e, kCoarse, 0.65f);  // +7 semitones
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    const bench::Stereo& in = input();
    bench::Stereo out{std::vector<float>(block), std::vector<float>(block)};
    float* outs[2] = {out.l.data(), out.r.data()};
    std::size_t at = 0;
    for (auto _ : state) {
        float* ins[2] = {const_cast<float*>(&in.l[at]), const_cast<float*>(&in.r[at])};
        e->processReplacing(e, ins, outs, static_cast<VstInt32>(block));
        benchmark::DoNotOptimize(out.l.data());
        at = (at + block) % kFrames;
    }
    bench::reportThroughput(state, static_cast<double>(block), 8);
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}

void Engine(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    auto bank = std::make_unique<VoiceBank>();
    bank->setNumVoices(8);
    bank->setGrainSize(0.1f * 299.0 + 1.0);
    bank->setPitch(7.0);
    bank->setDryWet(100.0);
    bank->setSpread(1.0);
    const bench::Stereo& in = input();
    bench::Stereo out{std::vector<float>(block), std::vector<float>(block)};
    std::size_t at = 0;
    for (auto _ : state) {
        bank->processBlock(&in.l[at], &in.r[at], out.l.data(), out.r.data(), static_cast<std::int32_t>(block),
                           VoiceBank::Output::replace);
        benchmark::DoNotOptimize(out.l.data());
        at = (at + block) % kFrames;
    }
    bench::reportThroughput(state, static_cast<double>(block), 8);
}

}  // namespace

BENCHMARK(Engine)->ArgName("frames")->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(Plugin)->ArgName("frames")->Arg(64)->Arg(512)->Arg(4096);

BENCHMARK_MAIN();
