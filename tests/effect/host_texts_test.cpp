/*
 * Checks the fixed-width texts that a host reads through the dispatcher: parameter values, names,
 * units and the effect's identity. Buffers are mostly filled with a known pattern before the call,
 * so a missing terminator or an unwanted write shows up in the comparison. Values beyond 0 to 1
 * are set on the core, then read back through the same opcode as ordinary ones.
 */
#include "effect_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using test::newEffect;

namespace {

std::string display(GrainShiftEffect& fx, VstInt32 index)
{
    char text[64];
    // The filler makes the result match only if the call wrote its own terminator.
    std::memset(text, 'x', sizeof text);
    fx.dispatcher(effGetParamDisplay, index, 0, text, 0);
    return text;
}

struct DisplayCase {
    VstInt32 index;
    float value;
    const char* text;
};

class HostDisplay : public ::testing::TestWithParam<DisplayCase> {};

// The physical value becomes a float before it is printed: 30.90000044 turns into about
// 30.8999996, and cutting that to eight characters leaves "30.89999". A minus sign uses one of the
// eight, so fine 0.3f shows one decimal fewer than 0.7f.
TEST_P(HostDisplay, EightCharactersCutNotRounded)
{
    const DisplayCase c = GetParam();
    auto fx = newEffect();
    // Through the core, so that values outside 0 to 1 reach the texts (the VST 2 layer clamps them).
    fx->getCore().setParameter(c.index, c.value);
    EXPECT_EQ(display(*fx, c.index), c.text);
}

INSTANTIATE_TEST_SUITE_P(Examples, HostDisplay,
    ::testing::Values(DisplayCase{kNumVoices, 0.2f, "2.000000"}, DisplayCase{kGrainSize, 0.1f, "30.89999"},
                      DisplayCase{kGrainSize, 0.5f, "150.5000"}, DisplayCase{kGrainSize, 1.0f, "300.0000"},
                      DisplayCase{kWindow, 1.0f, "10.00000"}, DisplayCase{kCoarse, 0.0f, "-24.0000"},
                      DisplayCase{kCoarse, 0.49f, "-1.00000"}, DisplayCase{kFine, 0.0f, "-100.000"},
                      DisplayCase{kFine, 0.3f, "-39.9999"}, DisplayCase{kFine, 0.7f, "39.99999"},
                      DisplayCase{kFeedback, 0.5f, "0.000000"}, DisplayCase{kDryWet, 1.0f, "100.0000"},
                      DisplayCase{kSpread, 0.7f, "0.699999"}, DisplayCase{kDryWet, 1e30f, "Huge!"},
                      DisplayCase{kFine, -1e30f, "Huge!"}, DisplayCase{kSpread, 2.0f, "2.000000"}));

// The limits are not symmetric because of the sign: positive values print up to just below
// 100000000, negative ones only down to just above -10000000. 99999992.0f is the largest float
// below the upper limit.
TEST(Float2String, Limits)
{
    auto fx = newEffect();
    const struct {
        float value;
        const char* text;
    } cases[] = {{99999992.0f, "9999992."},  // the documented loss of the leading digit
                 {100000000.0f, "Huge!"},   {-9999999.0f, "-999999."},
                 {-10000000.0f, "Huge!"},   {std::numeric_limits<float>::infinity(), "Huge!"},
                 {-std::numeric_limits<float>::infinity(), "Huge!"},
                 {std::numeric_limits<float>::quiet_NaN(), "NaN"},
                 {0.0f, "0.000000"},        {-0.5f, "-0.50000"}};
    for (const auto& c : cases) {
        char text[16];
        std::memset(text, 'x', sizeof text);
        fx->float2string(c.value, text);
        EXPECT_EQ(std::string(text), c.text) << c.value;
        EXPECT_LE(std::strlen(text), 8u);
    }
}

// The bank's pitch is 12.5 here, but each display shows its own share: 12 semitones for coarse and
// 50 cents for fine.
TEST(HostTexts, DisplayOfCoarseLeavesOutTheFineShare)
{
    auto fx = newEffect();
    fx->setParameter(kCoarse, 0.75f);
    fx->setParameter(kFine, 0.75f);
    EXPECT_EQ(display(*fx, kCoarse), "12.00000");
    EXPECT_EQ(display(*fx, kFine), "50.00000");
}

TEST(HostTexts, NamesAndLabelsFitTheirBuffers)
{
    const char* names[] = {"NumVoices", "GrainSize", "Window", "Coarse", "Fine", "Feedback", "DryWet", "Spread"};
    const char* labels[] = {"", "ms", "index", "semitone", "cents", "%", "% wet", ""};
    auto fx = newEffect();
    for (VstInt32 i = 0; i < 8; ++i) {
        char name[16];
        // Exactly enough for "semitone", the longest label, with its terminator.
        char label[9];
        std::memset(label, 'x', sizeof label);
        // The reply is 0 even on success, so only the buffer tells whether a text was written.
        EXPECT_EQ(fx->dispatcher(effGetParamName, i, 0, name, 0), 0);
        EXPECT_EQ(fx->dispatcher(effGetParamLabel, i, 0, label, 0), 0);
        EXPECT_STREQ(name, names[i]);
        EXPECT_STREQ(label, labels[i]);
    }
}

// These opcodes return 0 for valid indices too, so the unchanged buffer is the real evidence of
// the refusal.
TEST(HostTexts, OutOfRangeIndexLeavesTheBufferAlone)
{
    auto fx = newEffect();
    for (VstInt32 op : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
        for (VstInt32 index : {8, -1}) {
            char text[16] = "previous";
            EXPECT_EQ(fx->dispatcher(op, index, 0, text, 0), 0);
            EXPECT_STREQ(text, "previous");
        }
    }
}

TEST(HostTexts, Identity)
{
    auto fx = newEffect();
    char name[32], product[64], vendor[64];
    EXPECT_EQ(fx->dispatcher(effGetEffectName, 0, 0, name, 0), 1);
    EXPECT_EQ(fx->dispatcher(effGetProductString, 0, 0, product, 0), 1);
    EXPECT_EQ(fx->dispatcher(effGetVendorString, 0, 0, vendor, 0), 1);
    EXPECT_STREQ(name, "Veltrana");
    EXPECT_STREQ(product, name);
    EXPECT_STREQ(vendor, "Kelvaro");
    // In VST 2 a reply of 0 means "don't know", as opposed to -1 for a plain no.
    for (const char* capability : {"sendVstEvents", "receiveVstMidiEvent", "bypass", ""}) {
        char text[64];
        // The dispatcher takes a non-const pointer, so the literal is copied into a writable
        // buffer first.
        std::strcpy(text, capability);
        EXPECT_EQ(fx->dispatcher(effCanDo, 0, 0, text, 0), 0) << capability;
    }
}

}  // namespace
