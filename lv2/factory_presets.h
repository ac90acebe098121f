// The factory presets the LV2 bundle carries: the start values ("Init") and the four settings
// the command-line host's demo renders, in physical units as a user reads them in a generic
// view. Each preset holds all eight controls: the start value where it names no change.
#pragma once

#include "effect/parameters.h"
#include "lv2/lv2_ports.h"

#include <array>
#include <cstdint>
#include <string_view>

struct Lv2PresetChange {
    std::int32_t index;
    double value;
};

struct Lv2Preset {
    const char* slug;   // the last part of its URI; never changes
    const char* label;  // what the host's preset menu shows
    std::array<Lv2PresetChange, kNumParameters> changes;
    std::int32_t numChanges;
};

inline constexpr std::array<Lv2Preset, 5> kFactoryPresets = {{
    {"init", "Init", {}, 0},
    {"detune", "Detune: wide chorus", {{{kGrainSize, 45.85}, {kFine, 7.0}, {kDryWet, 50.0}}}, 3},
    {"octave-up", "Octave up with feedback",
     {{{kGrainSize, 60.8}, {kCoarse, 12.0}, {kFeedback, 40.0}, {kDryWet, 60.0}}}, 4},
    {"cluster", "Cluster of eight voices",
     {{{kNumVoices, 8.0}, {kGrainSize, 75.75}, {kCoarse, 1.0}, {kDryWet, 70.0}, {kSpread, 0.75}}}, 5},
    {"fifth-down", "Fifth down", {{{kCoarse, -7.0}, {kDryWet, 50.0}}}, 2},
}};

inline std::array<float, kNumParameters> presetValues(const Lv2Preset& preset)
{
    std::array<float, kNumParameters> values{};
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        values[i] = lv2PortDefault(i);
    for (std::int32_t c = 0; c < preset.numChanges; ++c)
        values[preset.changes[c].index] = static_cast<float>(preset.changes[c].value);
    return values;
}

inline std::string_view presetUriPrefix() { return "urn:kelvaro:veltrana:preset:"; }
