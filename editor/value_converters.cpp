#include "editor/value_converters.h"

#include <cmath>
#include <cstdio>

#include "effect/parameters.h"
#include "gui/cparamdisplay.h"

namespace {

constexpr int capacity = CParamDisplay::textCapacity;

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
