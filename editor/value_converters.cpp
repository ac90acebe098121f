#include "editor/value_converters.h"

#include <cmath>
#include <cstdio>

#include "gui/cparamdisplay.h"

namespace {

constexpr int capacity = CParamDisplay::textCapacity;

// The ceiling when x minus its floor is at least 0.5, else the floor: the effect's rule for
// the voice count, so the display shows the count the engine runs.
double roundHalfUp(double x)
{
    double f = std::floor(x);
    return x - f >= 0.5 ? std::ceil(x) : f;
}

}  // namespace

void convertVoices(float value, char* text)
{
    std::snprintf(text, capacity, "%.0f %s", 2.0 * roundHalfUp(4.0 * double(value)), "");
}

void convertGrainSize(float value, char* text)
{
    std::snprintf(text, capacity, "%.0f %s", 299.0 * double(value) + 1.0, " ms");
}

void convertCoarse(float value, char* text)
{
    // Whole semitones, rounded down as the effect takes them.
    std::snprintf(text, capacity, "%.0f %s", std::floor(48.0 * double(value) - 24.0), "st");
}

void convertFine(float value, char* text)
{
    std::snprintf(text, capacity, "%.0f %s", 200.0 * double(value) - 100.0, "ct");
}

void convertPercent(float value, char* text)
{
    std::snprintf(text, capacity, "%.1f %s", 200.0 * double(value) - 100.0, "%");
}

void convertDryWet(float value, char* text)
{
    std::snprintf(text, capacity, "%.0f %s %.0f", (1.0 - double(value)) * 100.0, "/", double(value) * 100.0);
}
