// The factory settings that show what the effect does: the command-line host's demo renders
// each of them, the LV2 bundle carries them as presets. Values in physical units as a user
// reads them; each setting names only what it changes from the start values, in the order
// the demo applies them to a fresh instance.
#pragma once

#include "effect/parameters.h"

#include <array>
#include <cstdint>

struct SettingChange {
    std::int32_t index = 0;
    double physical = 0.0;
};

struct FactorySetting {
    const char* slug = "";         // file and URI name; never changes
    const char* label = "";        // what a host's preset menu shows
    const char* description = "";  // what the demo says of it
    std::array<SettingChange, kNumParameters> changes{};
    std::int32_t numChanges = 0;
};

// Pairs of voices move in opposite directions (the left voice of the first pair by the whole
// shift, its right voice by the negative), which the descriptions say as they are.
inline constexpr std::array<FactorySetting, 4> kFactorySettings = {{
    {"detune", "Detune: wide chorus", "two voices 7 cents up (left) and down (right), half wet: a wide chorus",
     {{{kNumVoices, 2.0}, {kGrainSize, 45.85}, {kFine, 7.0}, {kDryWet, 50.0}}}, 4},
    {"octave-up", "Octave up with feedback",
     "an octave up on the left, down on the right, 40 % feedback stacking more octaves, 60 % wet",
     {{{kNumVoices, 2.0}, {kGrainSize, 60.8}, {kCoarse, 12.0}, {kFeedback, 40.0}, {kDryWet, 60.0}}}, 5},
    {"cluster", "Cluster of eight voices",
     "eight voices at 1, 3/4, 1/2 and 1/4 semitone either way: a dense cluster, 70 % wet",
     {{{kNumVoices, 8.0}, {kGrainSize, 75.75}, {kCoarse, 1.0}, {kDryWet, 70.0}, {kSpread, 0.75}}}, 5},
    {"fifth-down", "Fifth down", "a fifth down on the left (its partner a fifth up on the right), half wet",
     {{{kNumVoices, 2.0}, {kCoarse, -7.0}, {kDryWet, 50.0}}}, 3},
}};
