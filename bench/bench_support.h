// What the benchmarks share: stereo noise, the settings of the throughput figures, and the
// counters every benchmark reports.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace bench {

constexpr double kRate = 44100.0;

struct Stereo {
    std::vector<float> l, r;
};

inline Stereo noise(std::size_t frames, std::uint64_t seed = 1)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<float> unit(-0.5f, 0.5f);
    Stereo s{std::vector<float>(frames), std::vector<float>(frames)};
    for (std::size_t i = 0; i < frames; ++i) {
        s.l[i] = unit(rng);
        s.r[i] = unit(rng);
    }
    return s;
}

// Frames per second, times real time at 44.1 kHz, and seconds per voice-sample (shown in ns).
inline void reportThroughput(benchmark::State& state, double framesPerIteration, int voices)
{
    using benchmark::Counter;
    state.counters["frames/s"] = Counter(framesPerIteration, Counter::kIsIterationInvariantRate);
    state.counters["x_realtime"] = Counter(framesPerIteration / kRate, Counter::kIsIterationInvariantRate);
    if (voices > 0)
        state.counters["per_voice_sample"] = Counter(framesPerIteration * voices,
                                                     Counter::kIsIterationInvariantRate | Counter::kInvert);
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

inline double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, static_cast<std::size_t>(q * (v.size() - 1)))];
}

}  // namespace bench
