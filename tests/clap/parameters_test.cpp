// The parameters as hosts see them: IDs 0 to 7 in plain physical values with the table's
// ranges and the bypass as ID 8; values read back at once after a flush or a block, the same
// either way; events of other spaces and unknown IDs ignored, plain values clamped; the value
// texts both ways.
#include "clap_fixture.h"

#include "effect/parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace clap_test {
namespace {

constexpr std::uint32_t kStepped = CLAP_PARAM_IS_STEPPED;
constexpr std::uint32_t kAutomatable = CLAP_PARAM_IS_AUTOMATABLE;

TEST(ClapParameters, EachWithItsRangeDefaultAndFlags)
{
    const struct {
        clap_id id;
        const char* name;
        double min, max, start;
        std::uint32_t flags;
    } cases[] = {
        {0, "NumVoices", 0, 8, 2, kAutomatable | kStepped},
        {1, "GrainSize", 1, 300, 0.1f * 299.0 + 1.0, kAutomatable},
        {2, "Window", 1, 10, 1, kAutomatable | kStepped},
        {3, "Coarse", -24, 24, 0, kAutomatable | kStepped},
        {4, "Fine", -100, 100, 0, kAutomatable},
        {5, "Feedback", -100, 100, 0, kAutomatable},
        {6, "DryWet", 0, 100, 100, kAutomatable},
        {7, "Spread", 0, 1, 1, kAutomatable},
        {8, "Bypass", 0, 1, 0, kAutomatable | kStepped | CLAP_PARAM_IS_BYPASS},
    };
    Instance instance;
    ASSERT_EQ(instance.params().count(instance.plugin()), std::size(cases));
    for (const auto& c : cases) {
        clap_param_info info;
        std::memset(&info, 0x5a, sizeof info);
        ASSERT_TRUE(instance.params().get_info(instance.plugin(), c.id, &info)) << c.name;
        EXPECT_EQ(info.id, c.id);
        EXPECT_STREQ(info.name, c.name);
        EXPECT_STREQ(info.module, "");
        EXPECT_EQ(info.min_value, c.min) << c.name;
        EXPECT_EQ(info.max_value, c.max) << c.name;
        EXPECT_EQ(info.default_value, c.start) << c.name;
        EXPECT_EQ(info.flags, c.flags) << c.name;
        EXPECT_EQ(instance.value(c.id), info.default_value) << c.name << " right after init";
    }
    clap_param_info info{};
    EXPECT_FALSE(instance.params().get_info(instance.plugin(), 9, &info));
    double v = 0.0;
    EXPECT_FALSE(instance.params().get_value(instance.plugin(), 9, &v));
    EXPECT_FALSE(instance.params().get_value(instance.plugin(), CLAP_INVALID_ID, &v));
}

// What a host sends, and what get_value answers afterwards: the value the effect plays, as
// near as the normalised float it keeps allows.
TEST(ClapParameters, PlainValuesAreClampedAndRoundedAsTheEffectPlaysThem)
{
    const struct {
        clap_id id;
        double sent, readBack;
    } cases[] = {
        {kGrainSize, 45.0, 45.0},      {kGrainSize, 1000.0, 300.0}, {kGrainSize, -5.0, 1.0},
        {kNumVoices, 3.0, 4.0},        {kNumVoices, 0.9, 0.0},      {kNumVoices, 9.0, 8.0},
        {kCoarse, 6.6, 7.0},           {kCoarse, -30.0, -24.0},     {kWindow, 2.0, 2.0},
        {kFine, 12.5, 12.5},           {kSpread, 0.25, 0.25},       {kNumParameters, 0.7, 1.0},
        {kNumParameters, 0.2, 0.0},
    };
    for (const auto& c : cases) {
        Instance instance;
        InputEvents events;
        events.addValue(0, c.id, c.sent);
        instance.flush(&events);
        EXPECT_NEAR(instance.value(c.id), c.readBack, 1e-5) << "ID " << c.id << " sent " << c.sent;
    }
}

TEST(ClapParameters, IgnoredEventsChangeNothing)
{
    Instance instance;
    InputEvents events;
    events.addValue(0, kCoarse, 12.0, 0xb33f);                  // another event space
    events.addValue(0, 9, 1.0);                                 // no such parameter
    events.addValue(0, CLAP_INVALID_ID, 1.0);
    events.addValue(0, kGrainSize, std::nan(""));               // not a number
    events.addValue(0, kFine, INFINITY);
    clap_event_param_mod mod{};                                 // modulation: not offered
    mod.header = {sizeof mod, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0};
    mod.param_id = kDryWet;
    mod.amount = -50.0;
    events.addRaw(&mod, sizeof mod);
    clap_event_header shortValue{8, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};  // cut short
    events.addRaw(&shortValue, sizeof shortValue);
    const std::vector<std::uint8_t> before = instance.save();
    instance.flush(&events);
    ASSERT_TRUE(instance.activate());
    ASSERT_TRUE(instance.start());
    std::vector<float> l(64), r(64);
    const float* in[2] = {l.data(), r.data()};
    float* out[2] = {l.data(), r.data()};
    EXPECT_EQ(instance.process(in, out, 64, &events), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(instance.save(), before);
}

// The same events through a flush (inactive, main thread) and through a block leave the same
// values, cookie or not.
TEST(ClapParameters, FlushAndProcessAgree)
{
    InputEvents events;
    events.addValue(0, kNumVoices, 6.0);
    events.addValue(0, kGrainSize, 123.25);
    events.addValue(0, kCoarse, -5.0);
    events.addValue(3, kFine, 33.3);
    events.addValue(9, kNumParameters, 1.0);
    events.addValue(20, kGrainSize, 77.0);  // the later of two for one parameter wins
    Instance flushed;
    flushed.flush(&events);
    Instance processed;
    ASSERT_TRUE(processed.activate());
    ASSERT_TRUE(processed.start());
    std::vector<float> l(32), r(32);
    const float* in[2] = {l.data(), r.data()};
    float* out[2] = {l.data(), r.data()};
    processed.process(in, out, 32, &events);
    for (clap_id id = 0; id <= kNumParameters; ++id)
        EXPECT_EQ(flushed.value(id), processed.value(id)) << id;
    EXPECT_NEAR(flushed.value(kGrainSize), 77.0, 1e-5);
    EXPECT_EQ(flushed.save(), processed.save());
}

std::string textOf(const Instance& instance, clap_id id, double value)
{
    char text[256];
    std::memset(text, 'x', sizeof text);
    EXPECT_TRUE(instance.params().value_to_text(instance.plugin(), id, value, text, sizeof text));
    EXPECT_NE(std::memchr(text, 0, sizeof text), nullptr);
    return text;
}

// For any value v: text(v) gives a value w whose text is text(v) again, and that text gives
// w again (what hosts' generic views and clap-validator rely on).
TEST(ClapParameters, TextsRoundTrip)
{
    Instance instance;
    for (clap_id id = 0; id <= kNumParameters; ++id) {
        clap_param_info info{};
        ASSERT_TRUE(instance.params().get_info(instance.plugin(), id, &info));
        for (int step = 0; step <= 40; ++step) {
            const double v = info.min_value + (info.max_value - info.min_value) * step / 40.0;
            const std::string text = textOf(instance, id, v);
            double w = std::nan("");
            ASSERT_TRUE(instance.params().text_to_value(instance.plugin(), id, text.c_str(), &w))
                << id << ": '" << text << "'";
            EXPECT_EQ(textOf(instance, id, w), text) << id << " at " << v;
            double again = std::nan("");
            ASSERT_TRUE(instance.params().text_to_value(instance.plugin(), id, text.c_str(), &again));
            EXPECT_EQ(again, w) << id << ": '" << text << "'";
        }
    }
}

// The editor's texts, and what a user may type into a host's field.
TEST(ClapParameters, TextsAreTheEditorsBothWays)
{
    Instance instance;
    const struct {
        clap_id id;
        double value;
        const char* text;
    } shown[] = {
        {kGrainSize, 0.1f * 299.0 + 1.0, "30.9 ms"}, {kWindow, 1.0, "triangle"}, {kWindow, 2.0, "cos^2"},
        {kWindow, 7.0, "triangle"},                  {kCoarse, 7.0, "7 st"},     {kDryWet, 25.0, "75 / 25"},
        {kNumVoices, 3.0, "4"},                      {kNumParameters, 1.0, "On"}, {kNumParameters, 0.0, "Off"},
    };
    for (const auto& c : shown)
        EXPECT_EQ(textOf(instance, c.id, c.value), c.text) << c.id << " at " << c.value;
    const struct {
        clap_id id;
        const char* typed;
        double value;
    } typed[] = {
        {kGrainSize, "45 ms", 45.0}, {kGrainSize, " 45 ", 45.0}, {kGrainSize, "999", 300.0}, {kWindow, "COS^2", 2.0},
        {kCoarse, "-3 semitones", -3.0}, {kDryWet, "75 / 25", 25.0}, {kNumParameters, "on", 1.0},
        {kNumParameters, "OFF", 0.0}, {kNumParameters, "1", 1.0},
    };
    for (const auto& c : typed) {
        double v = std::nan("");
        ASSERT_TRUE(instance.params().text_to_value(instance.plugin(), c.id, c.typed, &v)) << "'" << c.typed << "'";
        EXPECT_EQ(v, c.value) << "'" << c.typed << "'";
    }
}

TEST(ClapParameters, TextsThatAreNoValueAreRefused)
{
    Instance instance;
    for (const char* text : {"", "  ", "abc", "nan", "inf", "-", "ms 45"}) {
        double v = 12345.0;
        EXPECT_FALSE(instance.params().text_to_value(instance.plugin(), kGrainSize, text, &v)) << "'" << text << "'";
        EXPECT_EQ(v, 12345.0);
    }
    double v = 0.0;
    EXPECT_FALSE(instance.params().text_to_value(instance.plugin(), 9, "1", &v));
    EXPECT_FALSE(instance.params().text_to_value(instance.plugin(), kNumParameters, "maybe", &v));
    char text[8];
    EXPECT_FALSE(instance.params().value_to_text(instance.plugin(), 9, 1.0, text, sizeof text));
    // A short buffer gets a cut, terminated text.
    char tiny[4];
    ASSERT_TRUE(instance.params().value_to_text(instance.plugin(), kGrainSize, 123.0, tiny, sizeof tiny));
    EXPECT_EQ(std::strlen(tiny), 3u);
}

}  // namespace
}  // namespace clap_test
