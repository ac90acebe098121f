// Random settings and signals applied alike to the engine and its reference, so that long
// runs of both can be compared bit for bit.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace rt {

// Comparing bit patterns tells -0.0 from 0.0 and lets a NaN match an identical NaN, neither of
// which == does.
inline std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }
inline std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// One setter call with its argument.
struct Change {
    enum Kind { numVoices, grainSize, window, pitch, feedback, dryWet, spread, sampleRate, suspend } kind;
    // Whole-number settings travel as doubles too and apply casts them back; suspend ignores the
    // value.
    double value = 0.0;
};

struct ChangeMix {
    bool largestGrains = true;  // sizes beyond the ring's length now and then
    bool resets = true;         // grain-size, rate and suspend changes, which move the write index
};

// One draw picks the setting from cumulative thresholds (0.30 is below 0.34, so a window type) and
// a second chooses between edge values and the ordinary range. Draws that the mix forbids are
// repeated but still advance the generator, so a run repeats only with the same seed and the same
// mix.
inline Change randomChange(std::mt19937_64& rng, const ChangeMix& mix = {})
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Entries are equally likely, so repeating a value weights it: 8 stands four times among the
    // twelve voice counts and comes up a third of the time. The list must not be empty, or size()
    // - 1 would wrap.
    auto pick = [&](std::initializer_list<double> values) {
        return *(values.begin() + std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(rng));
    };
    for (;;) {
        const double which = unit(rng);
        const double u = unit(rng);
        if (which < 0.08)
            return {Change::numVoices, pick({0, 2, 4, 6, 8, 8, 8, 8, 1, 7, 9, -2})};
        if (which < 0.22) {
            if (!mix.resets)
                continue;
            if (u < 0.05)
                return {Change::grainSize, pick({0.5, 0.0, nan, -3.0})};
            // 6000 ms at 44100 Hz is 264600 samples, more than the reference ring's 262143 slots,
            // so the length limit comes into play. Without largestGrains such draws fall through
            // to an ordinary size.
            if (u < 0.07 && mix.largestGrains)
                return {Change::grainSize, pick({6000.0, 1e9})};
            return {Change::grainSize, 1.0 + 299.0 * unit(rng)};
        }
        if (which < 0.34)
            return {Change::window, pick({-3, 0, 1, 2, 2, 2, 3, 7, 10})};
        if (which < 0.62) {
            if (u < 0.1)
                return {Change::pitch, pick({0.0, 12.0, -12.0, 24.0, -24.0, 25.0, -25.0, nan, 1e4})};
            return {Change::pitch, -25.0 + 50.0 * unit(rng)};
        }
        if (which < 0.74)
            return {Change::feedback, u < 0.1 ? pick({-100.0, 100.0, 150.0}) : -100.0 + 200.0 * unit(rng)};
        if (which < 0.84)
            return {Change::dryWet, u < 0.1 ? pick({0.0, 100.0, 150.0}) : 100.0 * unit(rng)};
        if (which < 0.94)
            return {Change::spread, u < 0.1 ? pick({1.5, -0.1, nan, 0.0, 1.0}) : unit(rng)};
        if (!mix.resets)
            continue;
        if (which < 0.98)
            return {Change::sampleRate, pick({44100.0, 48000.0, 96000.0, 192000.0, 22050.0, 0.0, -1.0, nan})};
        return {Change::suspend, 0.0};
    }
}

template <typename Bank>
void apply(Bank& bank, const Change& c)
{
    switch (c.kind) {
    case Change::numVoices: bank.setNumVoices(static_cast<std::int32_t>(c.value)); break;
    case Change::grainSize: bank.setGrainSize(c.value); break;
    case Change::window: bank.setWindow(static_cast<std::int32_t>(c.value)); break;
    case Change::pitch: bank.setPitch(c.value); break;
    case Change::feedback: bank.setFeedback(c.value); break;
    case Change::dryWet: bank.setDryWet(c.value); break;
    case Change::spread: bank.setSpread(c.value); break;
    case Change::sampleRate: bank.setSampleRate(c.value); break;
    case Change::suspend: bank.suspend(); break;
    }
}

// Stereo noise, now and then silent, loud enough to reach the output limit, or not a number.
struct Signal {
    std::vector<float> l, r;
};

inline Signal randomSignal(std::mt19937_64& rng, std::size_t frames, bool wild = true)
{
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Signal s{std::vector<float>(frames), std::vector<float>(frames)};
    const double kind = unit(rng);
    // The silent case still draws its noise, so the generator advances as far as for the other
    // scales, and the zeros carry either sign.
    const float scale = (wild && kind < 0.1) ? 0.0f : (wild && kind < 0.2) ? 8.0f : 1.0f;
    for (std::size_t i = 0; i < frames; ++i) {
        s.l[i] = noise(rng) * scale;
        s.r[i] = noise(rng) * scale;
    }
    // About one signal in 200 gets a single NaN, in the left channel only and never together with
    // silence or the factor of 8.
    if (wild && kind > 0.995 && frames > 0)
        s.l[frames / 2] = std::numeric_limits<float>::quiet_NaN();
    return s;
}

}  // namespace rt
