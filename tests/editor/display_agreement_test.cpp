// The editor's display texts against the values the engine gets: for every parameter with a
// display and a set of normalised values (step edges, odd values, the ends), the number the
// display shows is the physical value the core hands the engine, as the display's format
// rounds it. Spread shows 200 s - 100 % of the engine's spread s; DryWet shows dry / wet
// in percent of the engine's wet share w, that is 100 - w and w.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "editor/value_converters.h"
#include "effect/grain_shift_core.h"
#include "effect/parameters.h"

namespace {

// value printed with the display's decimals, read back: what the text can show of it.
double asShown(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return std::strtod(text, nullptr);
}

std::vector<float> valuesToTry(std::int32_t index)
{
    std::vector<float> values = {0.0f, 0.05f, 0.1f, 0.124f, 0.125f, 0.2f, 0.25f, 0.33f, 0.375f, 0.49f,
                                 0.4975f, 0.4999f, 0.5f, 0.5001f, 0.65f, 0.75f, 0.875f, 0.999f, 1.0f};
    auto addEdge = [&](float edge) {
        values.push_back(edge);
        values.push_back(std::nextafter(edge, 0.0f));
        values.push_back(std::nextafter(edge, 1.0f));
    };
    if (index == kCoarse)
        for (int s = -24; s <= 24; ++s)
            addEdge(float(s + 24) / 48.0f);
    if (index == kNumVoices)
        for (float edge : {0.125f, 0.375f, 0.625f, 0.875f})
            addEdge(edge);
    return values;
}

struct Shown {
    double number;        // the first number of the text
    std::string rest;     // what follows it
};

Shown parse(const char* text)
{
    char* end = nullptr;
    double number = std::strtod(text, &end);
    return {number, end};
}

TEST(DisplayAgreement, EveryDisplayShowsTheValueTheEngineGets)
{
    auto core = std::make_unique<GrainShiftCore>();
    ASSERT_TRUE(core->valid());
    for (std::int32_t index = 0; index < kNumParameters; ++index) {
        const ParameterInfo& info = kParameters[index];
        if (info.editorShows == EditorShows::none)
            continue;
        for (float v : valuesToTry(index)) {
            core->setParameter(index, v);
            const double engine = core->physicalValue(index);
            char text[256];
            formatEditorText(index, v, text, sizeof text);
            const Shown shown = parse(text);
            const std::string where = std::string(info.name) + " at " + std::to_string(v) + ": \"" + text + "\"";
            switch (info.editorShows) {
            case EditorShows::none: break;
            case EditorShows::physical:
                EXPECT_EQ(shown.number, asShown(engine, info.editorDecimals)) << where;
                EXPECT_EQ(shown.rest, std::string(" ") + info.editorSuffix) << where;
                break;
            case EditorShows::bipolarPercent:
                EXPECT_EQ(shown.number, asShown(200.0 * engine - 100.0, info.editorDecimals)) << where;
                EXPECT_EQ(shown.rest, std::string(" ") + info.editorSuffix) << where;
                break;
            case EditorShows::dryWet: {
                EXPECT_EQ(shown.number, asShown(100.0 - engine, info.editorDecimals)) << where;
                const std::string separator = std::string(" ") + info.editorSuffix + " ";
                ASSERT_EQ(shown.rest.compare(0, separator.size(), separator), 0) << where;
                EXPECT_EQ(parse(shown.rest.c_str() + separator.size()).number, asShown(engine, info.editorDecimals))
                    << where;
                break;
            }
            }
        }
    }
}

// The display and the engine see the same steps: whole semitones and even voice counts.
TEST(DisplayAgreement, StepParametersShowWholeSteps)
{
    auto core = std::make_unique<GrainShiftCore>();
    for (std::int32_t index : {kCoarse, kNumVoices}) {
        for (float v : valuesToTry(index)) {
            core->setParameter(index, v);
            const double engine = core->physicalValue(index);
            EXPECT_EQ(std::fmod(engine, kParameters[index].step), 0.0) << kParameters[index].name << " at " << v;
            char text[256];
            formatEditorText(index, v, text, sizeof text);
            EXPECT_EQ(parse(text).number, engine) << text;
        }
    }
}

TEST(DisplayAgreement, TheWindowMenuAndIndicesOutsideTheTableHaveNoText)
{
    for (std::int32_t index : {std::int32_t(kWindow), -1, std::int32_t(kNumParameters)}) {
        char text[8] = "junk";
        formatEditorText(index, 0.5f, text, sizeof text);
        EXPECT_STREQ(text, "") << index;
    }
}

}  // namespace
