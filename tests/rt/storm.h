// A parameter storm: one thread runs processReplacing while another changes parameters and
// programs as fast as it can, recording every change so that it can be replayed.
#pragma once

#include "vst2/grain_shift_effect.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace rt {

inline VstIntPtr VST_CALL stormHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// One host call of the storm: a parameter change, or a program selection (index -1).
struct HostChange {
    std::int32_t index;
    float value;
};

inline void replay(AEffect* e, const HostChange& c)
{
    if (c.index < 0)
        e->dispatcher(e, effSetProgram, 0, static_cast<VstIntPtr>(c.value), nullptr, 0.0f);
    else
        e->setParameter(e, c.index, c.value);
}

inline double stormSeconds(double fallback)
{
    const char* text = std::getenv("VELTRANA_STORM_SECONDS");
    const double s = text ? std::atof(text) : 0.0;
    return s > 0.0 ? s : fallback;
}

// What the audio thread saw: samples that were not finite or beyond the bound a mix of at
// most four limited voices per side allows.
struct AudioReport {
    std::int64_t blocks = 0;
    std::int64_t frames = 0;
    std::int64_t badSamples = 0;
};

// Runs processReplacing on the calling thread until `stop`, with blocks of 1 to 1024 frames
// of noise in [-1, 1]. `each` is called around every block (for counters).
template <typename Around>
AudioReport runAudio(AEffect* e, const std::atomic<bool>& stop, std::uint64_t seed, Around&& around)
{
    constexpr int kMax = 1024;
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::uniform_int_distribution<int> length(1, kMax);
    static thread_local float inL[kMax], inR[kMax], outL[kMax], outR[kMax];
    AudioReport report;
    while (!stop.load(std::memory_order_acquire)) {
        const int n = length(rng);
        for (int i = 0; i < n; ++i) {
            inL[i] = noise(rng);
            inR[i] = noise(rng);
        }
        float* ins[2] = {inL, inR};
        float* outs[2] = {outL, outR};
        around(true);
        e->processReplacing(e, ins, outs, n);
        around(false);
        for (int i = 0; i < n; ++i) {
            const bool okL = std::isfinite(outL[i]) && std::fabs(outL[i]) <= 16.0f + std::fabs(inL[i]);
            const bool okR = std::isfinite(outR[i]) && std::fabs(outR[i]) <= 16.0f + std::fabs(inR[i]);
            report.badSamples += !okL + !okR;
        }
        report.blocks += 1;
        report.frames += n;
    }
    return report;
}

// Changes parameters (values 0 to 1) and programs until `stop`, appending each to `log`
// when one is given. `each` is called around every change.
template <typename Around>
std::int64_t runStorm(AEffect* e, const std::atomic<bool>& stop, std::uint64_t seed, std::vector<HostChange>* log,
                      Around&& around)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::int64_t changes = 0;
    while (!stop.load(std::memory_order_acquire)) {
        HostChange c;
        if (rng() % 8 == 0)
            c = {-1, static_cast<float>(rng() % kNumPrograms)};
        else
            c = {static_cast<std::int32_t>(rng() % kNumParameters), unit(rng)};
        around(true);
        replay(e, c);
        around(false);
        if (log)
            log->push_back(c);
        changes += 1;
    }
    return changes;
}

// Suspends and resumes, then renders `blocks` blocks of seeded noise and returns both
// channels block by block: what two effects given the same changes must agree on.
inline std::vector<float> suspendedOutput(AEffect* e, int blocks, std::uint64_t seed)
{
    e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    constexpr int kBlock = 512;
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> out(2 * kBlock * blocks);
    float inL[kBlock], inR[kBlock], outL[kBlock], outR[kBlock];
    for (int b = 0; b < blocks; ++b) {
        for (int i = 0; i < kBlock; ++i) {
            inL[i] = noise(rng);
            inR[i] = noise(rng);
        }
        float* ins[2] = {inL, inR};
        float* outs[2] = {outL, outR};
        e->processReplacing(e, ins, outs, kBlock);
        std::memcpy(&out[2 * b * kBlock], outL, sizeof outL);
        std::memcpy(&out[(2 * b + 1) * kBlock], outR, sizeof outR);
    }
    return out;
}

}  // namespace rt
