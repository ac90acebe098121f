#include <gtest/gtest.h>

#include <cstring>

#include "editor/value_converters.h"

namespace {

struct Case {
    const char* name;
    void (*convert)(float, char*);
    float value;
    const char* text;
};

class Converters : public ::testing::TestWithParam<Case> {};

TEST_P(Converters, PrintTheEditorsOwnTexts)
{
    const Case& c = GetParam();
    char text[256];
    std::memset(text, 0x55, sizeof text);
    text[0] = 0;
    c.convert(c.value, text);
    EXPECT_STREQ(text, c.text) << c.name << " at " << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Converters,
    ::testing::Values(
        // The count is rounded half up before printing, and the empty suffix leaves a space.
        Case{"voices", convertVoices, 0.0f, "0 "}, Case{"voices", convertVoices, 0.124f, "0 "},
        Case{"voices", convertVoices, 0.125f, "2 "}, Case{"voices", convertVoices, 0.375f, "4 "},
        Case{"voices", convertVoices, 0.2f, "2 "}, Case{"voices", convertVoices, 1.0f, "8 "},
        // The suffix starts with a space: two between number and unit.
        Case{"grain", convertGrainSize, 0.0f, "1  ms"}, Case{"grain", convertGrainSize, 0.1f, "31  ms"},
        Case{"grain", convertGrainSize, 1.0f, "300  ms"},
        // Rounded down, not to nearest.
        Case{"coarse", convertCoarse, 0.0f, "-24 st"}, Case{"coarse", convertCoarse, 0.49f, "-1 st"},
        Case{"coarse", convertCoarse, 0.5f, "0 st"}, Case{"coarse", convertCoarse, 0.65f, "7 st"},
        Case{"coarse", convertCoarse, 1.0f, "24 st"},
        // Just below the middle, printing keeps the sign of a value that rounds to zero.
        Case{"fine", convertFine, 0.0f, "-100 ct"}, Case{"fine", convertFine, 0.25f, "-50 ct"},
        Case{"fine", convertFine, 0.5f, "0 ct"}, Case{"fine", convertFine, 0.498f, "-0 ct"},
        Case{"fine", convertFine, 0.4976f, "-0 ct"}, Case{"fine", convertFine, 1.0f, "100 ct"},
        Case{"percent", convertPercent, 0.0f, "-100.0 %"}, Case{"percent", convertPercent, 0.5f, "0.0 %"},
        Case{"percent", convertPercent, 0.75f, "50.0 %"}, Case{"percent", convertPercent, 0.4998f, "-0.0 %"},
        Case{"percent", convertPercent, 1.0f, "100.0 %"},
        Case{"drywet", convertDryWet, 0.0f, "100 / 0"}, Case{"drywet", convertDryWet, 0.25f, "75 / 25"},
        Case{"drywet", convertDryWet, 0.5f, "50 / 50"}, Case{"drywet", convertDryWet, 1.0f, "0 / 100"}),
    [](const auto& info) { return std::string(info.param.name) + "_" + std::to_string(info.index); });

}  // namespace
