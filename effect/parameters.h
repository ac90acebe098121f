// The one table of parameter facts: index, host name, host label, start value and the
// value a new program record holds. The effect, the programs, the editor and the tests
// read them from here.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

enum ParameterIndex : std::int32_t {
    kNumVoices = 0,
    kGrainSize,
    kWindow,
    kCoarse,
    kFine,
    kFeedback,
    kDryWet,
    kSpread,
    kNumParameters
};

constexpr std::int32_t kNumPrograms = 8;

struct ParameterInfo {
    const char* name;   // written in full: every host gives at least 16 bytes for a name
    const char* label;  // at most 8 characters: some hosts give only 9 bytes for a label
    float startValue;   // what the effect's constructor sets
    float programDefault;  // what a newly constructed program record holds
};

inline constexpr std::array<ParameterInfo, kNumParameters> kParameters = {{
    {"NumVoices", "", 0.2f, 0.0f},
    {"GrainSize", "ms", 0.1f, 0.05f},
    {"Window", "index", 0.0f, 0.0f},
    {"Coarse", "semitone", 0.5f, 0.5f},
    {"Fine", "cents", 0.5f, 0.5f},
    {"Feedback", "%", 0.5f, 0.5f},
    {"DryWet", "% wet", 1.0f, 1.0f},
    {"Spread", "", 1.0f, 1.0f},
}};

constexpr bool isParameterIndex(std::int32_t index)
{
    return static_cast<std::uint32_t>(index) < static_cast<std::uint32_t>(kNumParameters);
}

// The rounding of NumVoices and Window: the ceiling when x minus its floor is at least 0.5,
// else the floor, so 2.5 gives 3 and -2.5 gives -2. The effect and the editor's texts share
// it, so a value never shows one count and plays another.
inline double roundHalfUp(double x)
{
    const double f = std::floor(x);
    return (x - f >= 0.5) ? std::ceil(x) : f;
}
