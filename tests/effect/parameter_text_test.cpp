// Value texts in both directions from the parameter table: what the editor shows, as hosts
// without fixed texts print it, and what users type; step counts and the one engine rule.
#include "effect/parameter_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Follows the whole chain from a normalised value: physical value, then the engine's form of it,
// then text. Window 0.25 becomes 3.25, then index 3, and shows as "triangle".
std::string shown(std::int32_t index, float normalised)
{
    char text[64];
    formatValueText(index, engineValue(index, toPhysical(index, normalised)), text, sizeof text);
    return text;
}

// The rows include the awkward spots. Fine 0.499 is -0.2 cents and must print "0 ct" without a
// minus sign. Dry/wet lists the dry share first, so 0.75 reads "25 / 75". Spread runs from 0 to 1
// inside but is shown from -100 to 100 %, which puts 0.5 at zero.
TEST(ParameterText, ShowsWhatTheEditorShows)
{
    struct Case {
        std::int32_t index;
        float normalised;
        const char* expected;
    };
    const Case cases[] = {
        {kNumVoices, 0.0f, "0"},       {kNumVoices, 0.375f, "4"},      {kGrainSize, 0.1f, "30.9 ms"},
        {kGrainSize, 0.0f, "1.0 ms"},  {kWindow, 0.0f, "triangle"},    {kWindow, 1.0f / 9.0f, "cos^2"},
        {kWindow, 0.08f, "cos^2"},     {kWindow, 0.25f, "triangle"},   {kWindow, 1.0f, "triangle"},
        {kCoarse, 0.0f, "-24 st"},     {kCoarse, 0.65f, "7 st"},       {kCoarse, 1.0f, "24 st"},
        {kFine, 0.0f, "-100 ct"},      {kFine, 0.499f, "0 ct"},        {kFeedback, 0.5f, "0.0 %"},
        {kFeedback, 0.0f, "-100.0 %"}, {kDryWet, 0.0f, "100 / 0"},     {kDryWet, 0.75f, "25 / 75"},
        {kSpread, 0.5f, "0.0 %"},      {kSpread, 0.0f, "-100.0 %"},    {kSpread, 1.0f, "100.0 %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(c.index, c.normalised), c.expected) << kParameters[c.index].name << " at " << c.normalised;

    // The filler shows that an unknown index still writes an empty text instead of leaving the
    // buffer alone.
    char text[8] = "xxxxxxx";
    formatValueText(kNumParameters, 1.0, text, sizeof text);
    EXPECT_STREQ(text, "");
    // The size includes the terminator, so 4 leaves room for three characters.
    formatValueText(kGrainSize, 123.45, text, 4);
    EXPECT_STREQ(text, "123") << "cut to the field, always terminated";
}

TEST(ParameterText, ReadsNumbersUnitsShownTextsAndChoices)
{
    struct Case {
        std::int32_t index;
        const char* typed;
        double physical;
    };
    const Case accepted[] = {
        {kGrainSize, "45", 45},         {kGrainSize, " 30.9 MS ", 30.9}, {kGrainSize, "+120.5", 120.5},
        {kGrainSize, "1000", 300},      {kCoarse, "7 st", 7},            {kCoarse, "7 semitones", 7},
        {kCoarse, "6.5", 7},            {kWindow, "Triangle", 1},        {kWindow, "triang", 1},
        {kWindow, "cos^2", 2},          {kWindow, "7", 7},               {kNumVoices, "3", 4},
        {kFine, "-33.5 ct", -33.5},     {kFeedback, "50 %", 50},         {kFeedback, "-12.5 %", -12.5},
        {kDryWet, "25 % wet", 25},      {kDryWet, "75 / 25", 25},        {kDryWet, "30", 30},
        {kSpread, "0.25", 0.25},        {kSpread, "-50.0 %", 0.25},      {kSpread, "100 %", 1.0},
    };
    for (const Case& c : accepted) {
        // Lies outside each parameter's range, so it cannot pass for a parsed result, and a
        // refused text must leave it in place.
        double physical = -999.0;
        ASSERT_TRUE(parseValueText(c.index, c.typed, physical)) << c.typed;
        EXPECT_NEAR(physical, c.physical, 1e-12) << kParameters[c.index].name << " \"" << c.typed << "\"";
    }
    // A number is not enough: a wrong unit, a unit on a parameter that has none, or leftover
    // characters refuse the whole text. So do nan, inf and 1e999, which is too large for a double.
    const std::pair<std::int32_t, const char*> refused[] = {
        {kCoarse, "seven"},   {kCoarse, ""},         {kGrainSize, "45 s"},     {kWindow, "sine"},
        {kFine, "nan"},       {kFine, "inf"},        {kDryWet, "1e999"},       {kFeedback, "50 % dry"},
        {kDryWet, "75 / "},   {kDryWet, "75 / x"},   {kDryWet, "75 / 25 %x"},  {kNumParameters, "1"},
        {kNumVoices, "4 st"}, {kSpread, "50 ms"},
    };
    for (auto [index, typed] : refused) {
        double physical = -999.0;
        EXPECT_FALSE(parseValueText(index, typed, physical)) << index << " \"" << typed << "\"";
        EXPECT_EQ(physical, -999.0);
    }
}

TEST(ParameterText, SwitchesAndBareNumbers)
{
    EXPECT_STREQ(switchText(true), "On");
    EXPECT_STREQ(switchText(false), "Off");
    struct SwitchCase {
        const char* typed;
        bool accepted;
        bool on;
    };
    for (const SwitchCase c : {SwitchCase{"On", true, true}, SwitchCase{" off ", true, false},
                               SwitchCase{"OFF", true, false}, SwitchCase{"1", false, false},
                               SwitchCase{"onn", false, false}, SwitchCase{"", false, false}}) {
        // Starts at the opposite of the expected state, so an accepted text must really write it
        // and a refused one must leave it.
        bool on = !c.on;
        EXPECT_EQ(parseSwitchText(c.typed, on), c.accepted) << c.typed;
        EXPECT_EQ(on, c.accepted ? c.on : !c.on) << c.typed;
    }
    struct NumberCase {
        const char* typed;
        bool accepted;
        double number;
    };
    // Unlike parameter texts, these take no unit or trailing word, but exponents are allowed:
    // "-1e2" is -100.
    for (const NumberCase c : {NumberCase{"3", true, 3}, NumberCase{" +2.5 ", true, 2.5}, NumberCase{"-1e2", true, -100},
                               NumberCase{"3 x", false, 0}, NumberCase{"nan", false, 0}, NumberCase{"1e999", false, 0},
                               NumberCase{"", false, 0}}) {
        double number = -7.0;
        EXPECT_EQ(parseNumberText(c.typed, number), c.accepted) << c.typed;
        EXPECT_EQ(number, c.accepted ? c.number : -7.0) << c.typed;
    }
}

// Steps are the intervals between values, not the values themselves: 0 to 8 voices in twos makes
// 4, window 1 to 10 makes 9, and -24 to 24 semitones makes 48. Zero marks a continuous parameter.
TEST(ParameterTable, StepCountsAndTheEngineRule)
{
    EXPECT_EQ(stepCount(kNumVoices), 4);
    EXPECT_EQ(stepCount(kWindow), 9);
    EXPECT_EQ(stepCount(kCoarse), 48);
    for (std::int32_t i : {kGrainSize, kFine, kFeedback, kDryWet, kSpread})
        EXPECT_EQ(stepCount(i), 0) << kParameters[i].name;
    // Counts and indices become the engine's integers; semitones stay doubles, even beyond
    // what an integer holds.
    EXPECT_EQ(engineValue(kNumVoices, 1e12), 2147483647.0);
    // Too large a magnitude stops at the 32-bit limit on either side instead of wrapping.
    EXPECT_EQ(engineValue(kWindow, -1e12), -2147483648.0);
    EXPECT_EQ(engineValue(kCoarse, 1e12), 1e12);
    EXPECT_EQ(engineValue(kGrainSize, 30.9), 30.9);
}

}  // namespace
