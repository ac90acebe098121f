// What a control change costs the LV2 plug-in beside what the same change costs through the
// VST 2 plug-in's setParameter: a run of 64 frames at eight voices with no port changed, with
// one port changed (between two values, so every run applies a change), and the change alone
// (a run of no frames, which reads and applies the ports only). GrainSize and Window rebuild
// window tables; the others only hand values over.
#include "bench_support.h"
#include "lv2_fixture.h"
#include "vst2/grain_shift_effect.h"

#include <memory>

namespace {

constexpr std::uint32_t kBlock = 64;

VstIntPtr VST_CALL hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Two port values of a parameter and their normalised twins; GrainSize alternates between
// lengths the engine keeps tables for, as a knob moving to and fro does.
struct Toggle {
    float ports[2];
    float normalised[2];
};

Toggle toggleOf(std::int32_t index)
{
    switch (index) {
    case kNumVoices: return {{8.0f, 6.0f}, {1.0f, 0.75f}};
    case kGrainSize: return {{150.5f, 300.0f}, {0.5f, 1.0f}};
    case kWindow: return {{1.0f, 2.0f}, {0.0f, 1.0f / 9.0f}};
    case kCoarse: return {{7.0f, 8.0f}, {0.65f, 0.67f}};
    case kDryWet: return {{50.0f, 60.0f}, {0.5f, 0.6f}};
    default: return {{0.5f, 0.25f}, {0.75f, 0.625f}};  // Fine, Feedback, Spread alike
    }
}

// Eight voices, 150.5 ms grains, the triangle, a fifth and a little, some feedback.
constexpr float kStart[kNumParameters] = {8.0f, 150.5f, 1.0f, 7.0f, 12.5f, 50.0f, 50.0f, 0.5f};

struct Lv2Fixture : bench::Lv2Fixture {
    Lv2Fixture() : bench::Lv2Fixture(bench::kRate, kStart) {}
};

void Lv2RunUnchanged(benchmark::State& state)
{
    Lv2Fixture f;
    for (auto _ : state)
        f.plugin->run(kBlock);
    bench::reportThroughput(state, kBlock, 8);
}

void Lv2RunWithOneChange(benchmark::State& state)
{
    const auto index = static_cast<std::int32_t>(state.range(0));
    const std::uint32_t frames = static_cast<std::uint32_t>(state.range(1));
    const Toggle toggle = toggleOf(index);
    Lv2Fixture f;
    int k = 0;
    for (auto _ : state) {
        f.controls[index] = toggle.ports[k];
        f.plugin->run(frames);
        k ^= 1;
    }
    state.SetLabel(kParameters[index].name);
}

void Vst2SetParameterAndProcess(benchmark::State& state)
{
    const auto index = static_cast<std::int32_t>(state.range(0));
    const auto frames = static_cast<VstInt32>(state.range(1));
    const Toggle toggle = toggleOf(index);
    auto effect = std::make_unique<GrainShiftEffect>(hostCallback);
    const float start[kNumParameters] = {1.0f, 0.5f, 0.0f, 0.65f, 0.5625f, 0.75f, 0.5f, 0.5f};
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        effect->setParameter(i, start[i]);
    bench::Stereo in = bench::noise(kBlock), out = bench::noise(kBlock);
    float* inputs[2] = {in.l.data(), in.r.data()};
    float* outputs[2] = {out.l.data(), out.r.data()};
    effect->processReplacing(inputs, outputs, kBlock);
    int k = 0;
    for (auto _ : state) {
        effect->setParameter(index, toggle.normalised[k]);
        effect->processReplacing(inputs, outputs, frames);
        k ^= 1;
    }
    state.SetLabel(kParameters[index].name);
}

void changeArguments(benchmark::internal::Benchmark* b)
{
    for (const std::int64_t frames : {0, static_cast<int>(kBlock)})
        for (std::int32_t i = 0; i < kNumParameters; ++i)
            b->Args({i, frames});
    b->ArgNames({"param", "frames"});
}

}  // namespace

BENCHMARK(Lv2RunUnchanged);
BENCHMARK(Lv2RunWithOneChange)->Apply(changeArguments);
BENCHMARK(Vst2SetParameterAndProcess)->Apply(changeArguments);
BENCHMARK_MAIN();
