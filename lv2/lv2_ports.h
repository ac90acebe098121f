// The LV2 plug-in's ports and identity: the facts hosts store sessions by (the URIs and the
// port symbols, which never change) and what an LV2 port adds to the parameter table (its
// symbol, its unit from the LV2 units vocabulary, its range where it is narrower than the
// table's, its enumeration labels). Both the plug-in and the Turtle generator read them.
#pragma once

#include "effect/parameters.h"

#include <array>
#include <cmath>
#include <cstdint>

inline constexpr const char* kLv2PluginUri = "urn:kelvaro:veltrana";
inline constexpr const char* kLv2UiUri = "urn:kelvaro:veltrana#ui";
inline constexpr const char* kLv2ProjectUri = "urn:kelvaro:veltrana:project";

enum Lv2Port : std::uint32_t {
    kPortInLeft = 0,
    kPortInRight,
    kPortOutLeft,
    kPortOutRight,
    kFirstControlPort,
    kNumLv2Ports = kFirstControlPort + kNumParameters
};

// The port of parameter index.
constexpr std::uint32_t controlPort(std::int32_t index)
{
    return static_cast<std::uint32_t>(kFirstControlPort) + static_cast<std::uint32_t>(index);
}

struct Lv2AudioPort {
    const char* symbol;
    const char* name;
    bool output;
};

inline constexpr std::array<Lv2AudioPort, kFirstControlPort> kAudioPorts = {{
    {"in_l", "In L", false},
    {"in_r", "In R", false},
    {"out_l", "Out L", true},
    {"out_r", "Out R", true},
}};

struct Lv2ScalePoint {
    double value;
    const char* label;
};

struct Lv2ControlPort {
    const char* symbol;
    const char* unit;  // local name in the LV2 units vocabulary, or null
    double minimum;
    double maximum;
    bool enumeration;
    std::array<Lv2ScalePoint, 5> scalePoints;  // enumerations only; unused entries have no label
};

// In parameter-index order. Window offers the two shapes there are: every index above 2
// draws the triangle as 1 does, so a generic view lists only these two.
inline constexpr std::array<Lv2ControlPort, kNumParameters> kControlPorts = {{
    {"num_voices", nullptr, kParameters[kNumVoices].minimum, kParameters[kNumVoices].maximum, true,
     {{{0.0, "0"}, {2.0, "2"}, {4.0, "4"}, {6.0, "6"}, {8.0, "8"}}}},
    {"grain_size", "ms", kParameters[kGrainSize].minimum, kParameters[kGrainSize].maximum, false, {}},
    {"window", nullptr, kWindowChoices.front().physical, kWindowChoices.back().physical, true,
     {{{kWindowChoices[0].physical, kWindowChoices[0].label}, {kWindowChoices[1].physical, kWindowChoices[1].label}}}},
    {"coarse", "semitone12TET", kParameters[kCoarse].minimum, kParameters[kCoarse].maximum, false, {}},
    {"fine", "cent", kParameters[kFine].minimum, kParameters[kFine].maximum, false, {}},
    {"feedback", "pc", kParameters[kFeedback].minimum, kParameters[kFeedback].maximum, false, {}},
    {"dry_wet", "pc", kParameters[kDryWet].minimum, kParameters[kDryWet].maximum, false, {}},
    {"spread", nullptr, kParameters[kSpread].minimum, kParameters[kSpread].maximum, false, {}},
}};

// A control port's start value: the physical value of the parameter's start value.
inline float lv2PortDefault(std::int32_t index)
{
    return static_cast<float>(toPhysical(index, kParameters[index].startValue));
}

// A port value inside the port's range; not a number stays not a number, which the core
// turns into the start value.
inline double clampToPort(std::int32_t index, double value)
{
    const Lv2ControlPort& port = kControlPorts[index];
    if (std::isnan(value))
        return value;
    return value < port.minimum ? port.minimum : (value > port.maximum ? port.maximum : value);
}
