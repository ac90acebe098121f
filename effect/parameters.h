// The one table of parameter facts: for each parameter its host name and label, its start
// value and the value a new program record holds, the mapping from the normalised value
// (0 to 1) to the engine's physical unit, the range and unit of that physical value, and the
// formats of the editor's display and of hosts' value texts, the choices and the step counts.
// The core, the programs, every plug-in format, the editor and the tests read them from here;
// no other place restates a range, a rounding or a choice's name.
#pragma once

#include <array>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <limits>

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

// How a normalised value p becomes a physical one: x = p * scale (+ offset when it is not 0,
// so that p = -0 keeps its sign as the plain product does), then rounded, then times step.
enum class Rounding : std::uint8_t {
    none,    // x
    halfUp,  // roundHalfUp(x): NumVoices (counted in pairs) and Window
    down,    // floor(x): Coarse, whole semitones
};

// What the editor's display under a knob shows of the normalised value v.
enum class EditorShows : std::uint8_t {
    none,            // no display: the Window menu
    physical,        // the physical value
    bipolarPercent,  // 200 v - 100: Spread, from -100 % (sides exchanged) to 100 % (normal)
    dryWet,          // "dry / wet" in percent, each from v
};

struct ParameterInfo {
    const char* name;      // written in full: every host gives at least 16 bytes for a name
    const char* label;     // at most 8 characters: some hosts give only 9 bytes for a label
    float startValue;      // normalised; what the effect's constructor sets
    float programDefault;  // normalised; what a newly constructed program record holds

    Rounding rounding;
    double scale;
    double offset;
    double step;
    double minimum;     // physical value at p = 0
    double maximum;     // physical value at p = 1
    bool integer;       // physical values are whole numbers (counts, indices, semitones)
    bool engineInteger; // the engine takes the value as an integer (the voice count, the window index)
    const char* unit;   // the physical unit in words, for formats that show plain values

    EditorShows editorShows;
    int editorDecimals;          // digits after the point in the editor's display
    const char* editorSuffix;    // printed after the number and one space
    int textDecimals;            // digits after the point in the value texts of hosts without fixed texts
};

inline constexpr std::array<ParameterInfo, kNumParameters> kParameters = {{
    {"NumVoices", "", 0.2f, 0.0f, Rounding::halfUp, 4.0, 0.0, 2.0, 0.0, 8.0, true, true, "voices",
     EditorShows::physical, 0, "", 0},
    {"GrainSize", "ms", 0.1f, 0.05f, Rounding::none, 299.0, 1.0, 1.0, 1.0, 300.0, false, false, "ms",
     EditorShows::physical, 0, " ms", 1},
    {"Window", "index", 0.0f, 0.0f, Rounding::halfUp, 9.0, 1.0, 1.0, 1.0, 10.0, true, true, "index",
     EditorShows::none, 0, "", 0},
    {"Coarse", "semitone", 0.5f, 0.5f, Rounding::down, 48.0, -24.0, 1.0, -24.0, 24.0, true, false, "semitones",
     EditorShows::physical, 0, "st", 0},
    {"Fine", "cents", 0.5f, 0.5f, Rounding::none, 200.0, -100.0, 1.0, -100.0, 100.0, false, false, "cents",
     EditorShows::physical, 0, "ct", 0},
    {"Feedback", "%", 0.5f, 0.5f, Rounding::none, 200.0, -100.0, 1.0, -100.0, 100.0, false, false, "%",
     EditorShows::physical, 1, "%", 1},
    {"DryWet", "% wet", 1.0f, 1.0f, Rounding::none, 100.0, 0.0, 1.0, 0.0, 100.0, false, false, "% wet",
     EditorShows::dryWet, 0, "/", 0},
    {"Spread", "", 1.0f, 1.0f, Rounding::none, 1.0, 0.0, 1.0, 0.0, 1.0, false, false, "",
     EditorShows::bipolarPercent, 1, "%", 1},
}};

// The two window shapes a user picks from; every other index draws the triangle.
constexpr std::int32_t kTriangleWindow = 1;
constexpr std::int32_t kSquaredCosineWindow = 2;

// A value of a parameter that hosts and the editor offer by name.
struct ParameterChoice {
    double physical;
    const char* label;      // in host texts and lists
    const char* menuLabel;  // in the editor's menu, which has room for six characters
};

// The Window choices in the editor's menu order: entry k is the window index k + 1.
inline constexpr std::array<ParameterChoice, 2> kWindowChoices = {{
    {static_cast<double>(kTriangleWindow), "triangle", "triang"},
    {static_cast<double>(kSquaredCosineWindow), "cos^2", "cos^2"},
}};

// The choice a window index plays: the squared cosine for its index, the triangle for every other.
constexpr const ParameterChoice& windowChoice(double index)
{
    return index == kSquaredCosineWindow ? kWindowChoices[1] : kWindowChoices[0];
}

// Steps of a whole-number parameter (its count of values minus one); 0 for a continuous one.
constexpr std::int32_t stepCount(std::int32_t index)
{
    const auto& info = kParameters[static_cast<std::size_t>(index)];
    return info.integer ? static_cast<std::int32_t>((info.maximum - info.minimum) / info.step) : 0;
}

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

// The physical value of normalised value p. Values outside 0 to 1 are mapped as they are,
// not clamped: the engine refuses what it cannot take.
inline double toPhysical(std::int32_t index, float normalised)
{
    const ParameterInfo& info = kParameters[index];
    const double p = normalised;
    double x = p * info.scale;
    if (info.offset != 0.0)
        x = x + info.offset;
    switch (info.rounding) {
    case Rounding::none: break;
    case Rounding::halfUp: x = roundHalfUp(x); break;
    case Rounding::down: x = std::floor(x); break;
    }
    return info.step == 1.0 ? x : info.step * x;
}

// The physical value clamped into the parameter's range; for whole-number parameters rounded
// half up to the nearest value the mapping can give (NumVoices 3 to 4, Coarse 6.5 to 7). Not a number gives
// the start value. For formats that hand the plug-in physical values (LV2 ports, plain values).
inline double clampPhysical(std::int32_t index, double value)
{
    const ParameterInfo& info = kParameters[index];
    if (value != value)
        return toPhysical(index, info.startValue);
    double x = value < info.minimum ? info.minimum : (value > info.maximum ? info.maximum : value);
    if (info.integer)
        x = info.step * roundHalfUp(x / info.step);
    return x;
}

// A normalised value whose mapping gives physical value x (clamped first). For whole-number
// parameters it lies in the middle of the span of normalised values that give x, so a host
// that stores it as a float and sends it back gets x again: Coarse 7 is (7 + 24.5) / 48.
inline float toNormalised(std::int32_t index, double physical)
{
    const ParameterInfo& info = kParameters[index];
    const double x = clampPhysical(index, physical) / info.step;
    double p = 0.0;
    switch (info.rounding) {
    case Rounding::none: p = (x - info.offset) / info.scale; break;
    case Rounding::halfUp: p = (x - info.offset) / info.scale; break;
    case Rounding::down: p = (x + 0.5 - info.offset) / info.scale; break;
    }
    return static_cast<float>(p < 0.0 ? 0.0 : (p > 1.0 ? 1.0 : p));
}

// A physical count or index as the engine's integer; one too large for an integer (or not a
// number) becomes one the engine refuses on its own.
inline std::int32_t toEngineInteger(double x)
{
    if (!(x >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
          x <= static_cast<double>(std::numeric_limits<std::int32_t>::max())))
        return x > 0 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(x);
}

// The value the engine is given for a physical one: the voice count and the window index as
// the integers the bank takes, every other value as it is (whole semitones included).
inline double engineValue(std::int32_t index, double physical)
{
    return kParameters[index].engineInteger ? static_cast<double>(toEngineInteger(physical)) : physical;
}
