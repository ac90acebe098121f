#include "editor/value_converters.h"

#include <cstdio>

#include "effect/parameters.h"
#include "gui/cparamdisplay.h"

void formatEditorText(std::int32_t index, float value, char* text, int capacity)
{
    if (capacity <= 0)
        return;
    text[0] = 0;
    if (!isParameterIndex(index))
        return;
    const ParameterInfo& info = kParameters[index];
    const double x = toPhysical(index, value);
    switch (info.editorShows) {
    case EditorShows::none: break;
    case EditorShows::physical:
        std::snprintf(text, std::size_t(capacity), "%.*f %s", info.editorDecimals, x, info.editorSuffix);
        break;
    case EditorShows::bipolarPercent:
        // A physical value of 0 to 1 as -100 % to 100 %.
        std::snprintf(text, std::size_t(capacity), "%.*f %s", info.editorDecimals, 200.0 * x - 100.0,
                      info.editorSuffix);
        break;
    case EditorShows::dryWet:
        // The wet share is the physical value; the dry share is taken from v the same way.
        std::snprintf(text, std::size_t(capacity), "%.*f %s %.*f", info.editorDecimals,
                      (1.0 - double(value)) * info.scale, info.editorSuffix, info.editorDecimals, x);
        break;
    }
}

namespace {

constexpr int capacity = CParamDisplay::textCapacity;

}  // namespace

void convertVoices(float value, char* text) { formatEditorText(kNumVoices, value, text, capacity); }

void convertGrainSize(float value, char* text) { formatEditorText(kGrainSize, value, text, capacity); }

// Whole semitones, rounded down as the engine takes them.
void convertCoarse(float value, char* text) { formatEditorText(kCoarse, value, text, capacity); }

void convertFine(float value, char* text) { formatEditorText(kFine, value, text, capacity); }

// Feedback and Spread print alike: 200 v - 100 with one decimal.
void convertPercent(float value, char* text) { formatEditorText(kFeedback, value, text, capacity); }

void convertDryWet(float value, char* text) { formatEditorText(kDryWet, value, text, capacity); }
