/*
 * Opens the built plug-in as a shared library for each test and drives it as a host would, through
 * the AEffect that its entry points return. The tests check the answers to host calls, compare the
 * module's output sample for sample with a GrainShiftEffect built into the test program, and
 * render the same input after an illegal parameter value and after its legal counterpart. An
 * instance's function pointers lead into the library, so effClose has to come before the fixture
 * unloads it.
 */
#include "vst2/grain_shift_effect.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Stands in for the host: it reports version 2400 and answers 0 to every other opcode, so the
// effect has to get by without further host services.
VstIntPtr VST_CALL host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

class LoadedPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = dlopen(VELTRANA_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        // Stops the setup here, because glibc takes a null handle in dlsym as the default search
        // scope and could find a symbol outside the plug-in.
        ASSERT_NE(library, nullptr) << dlerror();
        entry = reinterpret_cast<VstPluginEntry>(dlsym(library, "VSTPluginMain"));
        legacy = reinterpret_cast<VstPluginEntry>(dlsym(library, "main"));
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(legacy, nullptr);
    }
    void TearDown() override
    {
        // gtest runs TearDown even when an assertion in SetUp failed, so the handle may still be
        // null.
        if (library)
            dlclose(library);
    }
    // Goes through the dispatcher pointer in the effect, the same path a host uses; the defaults
    // let a test name just the arguments its opcode reads.
    VstIntPtr call(AEffect* e, VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                   float opt = 0)
    {
        return e->dispatcher(e, op, index, value, ptr, opt);
    }

    void* library = nullptr;
    // Both entry pointers are valid only while the library is open.
    VstPluginEntry entry = nullptr;
    VstPluginEntry legacy = nullptr;
};

TEST_F(LoadedPlugin, BothEntriesCreateAnEffect)
{
    for (VstPluginEntry fn : {entry, legacy}) {
        AEffect* e = fn(host);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->magic, kEffectMagic);
        EXPECT_EQ(e->numPrograms, 8);
        EXPECT_EQ(e->numParams, 8);
        EXPECT_EQ(e->numInputs, 2);
        EXPECT_EQ(e->numOutputs, 2);
        // The mask lets the effect set further flags without failing the test.
        EXPECT_EQ(e->flags & (effFlagsCanMono | effFlagsCanReplacing), effFlagsCanMono | effFlagsCanReplacing);
        // Compares the four bytes as they lie in memory, so the result depends on the byte order
        // in which the integer is stored.
        EXPECT_EQ(std::memcmp(&e->uniqueID, "VtRa", 4), 0);
        EXPECT_NE(e->process, nullptr);
        EXPECT_NE(e->processReplacing, nullptr);
        call(e, effClose);
    }
}

TEST_F(LoadedPlugin, AnswersAHostSession)
{
    AEffect* e = entry(host);
    ASSERT_NE(e, nullptr);
    call(e, effOpen);
    call(e, effOpen);  // some hosts open twice
    call(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    call(e, effSetBlockSize, 0, 512);

    char text[64];
    call(e, effGetParamName, 1, 0, text);
    EXPECT_STREQ(text, "GrainSize");
    call(e, effGetParamDisplay, 1, 0, text);
    EXPECT_STREQ(text, "30.89999");
    EXPECT_EQ(call(e, effGetEffectName, 0, 0, text), 1);
    EXPECT_STREQ(text, "Veltrana");
    EXPECT_EQ(call(e, effGetVendorString, 0, 0, text), 1);
    EXPECT_STREQ(text, "Kelvaro");
    EXPECT_EQ(call(e, effGetVstVersion), 2300);

    // 0.75 is exact in binary, so reading it back can be compared without a tolerance.
    e->setParameter(e, kCoarse, 0.75f);
    EXPECT_EQ(e->getParameter(e, kCoarse), 0.75f);
    call(e, effGetParamDisplay, kCoarse, 0, text);
    EXPECT_STREQ(text, "12.00000");
    call(e, effSetProgram, 0, 2);
    EXPECT_EQ(call(e, effGetProgram), 2);
    EXPECT_EQ(call(e, effGetProgramNameIndexed, 2, -1, text), 1);
    EXPECT_STREQ(text, "Init");

    call(e, effMainsChanged, 0, 1);
    call(e, effMainsChanged, 0, 0);
    call(e, effClose);
}

TEST_F(LoadedPlugin, RendersExactlyWhatTheEffectComputes)
{
    AEffect* e = entry(host);
    ASSERT_NE(e, nullptr);
    // Both instances get the same settings in the same order, and neither is sent a sample rate or
    // block size, so both run on their initial ones. Only the loaded one is switched on below, so
    // equal output also shows that switching on a fresh instance does not alter the sound.
    auto reference = std::make_unique<GrainShiftEffect>(host);
    const struct {
        VstInt32 index;
        float value;
    } settings[] = {{kNumVoices, 0.9f}, {kCoarse, 0.65f}, {kFine, 0.55f}, {kFeedback, 0.7f},
                    {kDryWet, 0.8f},    {kSpread, 0.6f},  {kWindow, 0.1f}};
    for (const auto& s : settings) {
        e->setParameter(e, s.index, s.value);
        reference->setParameter(s.index, s.value);
    }
    call(e, effMainsChanged, 0, 1);

    const int n = 44100;
    std::vector<float> inL(n), inR(n), outL(n), outR(n), refL(n), refR(n);
    for (int i = 0; i < n; ++i) {
        // The channels differ in pitch and level, so the two sides of the comparison do not rest
        // on one shared signal.
        inL[i] = static_cast<float>(0.5 * std::sin(i * 2 * 3.14159265 * 220 / 44100));
        inR[i] = static_cast<float>(0.4 * std::sin(i * 2 * 3.14159265 * 331 / 44100));
    }
    for (int start = 0; start < n; start += 512) {
        // The last block is short: 86 blocks of 512 cover 44032 frames and leave 68.
        const int frames = std::min(512, n - start);
        float* in[2] = {inL.data() + start, inR.data() + start};
        float* out[2] = {outL.data() + start, outR.data() + start};
        float* ref[2] = {refL.data() + start, refR.data() + start};
        e->processReplacing(e, in, out, frames);
        reference->processReplacing(in, ref, frames);
    }
    // Exact equality is meant, with no tolerance; a NaN in either output fails as well, since it
    // equals nothing.
    EXPECT_EQ(outL, refL);
    EXPECT_EQ(outR, refR);
    double energy = 0;
    for (float s : outL)
        energy += s * s;
    // Two silent outputs would also be equal, so the left one must carry some signal.
    EXPECT_GT(energy, 100.0);
    call(e, effClose);
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One value to send and the value it must act as: 2.0 sent as dry/wet has to behave like 1.0,
// while a NaN has to leave the earlier value in place.
struct OutOfRangeCase {
    const char* name;
    VstInt32 index;
    float sent;
    float takenAs;  // the value in 0..1 it acts as; NaN: none, the value before stays
};

// gtest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const OutOfRangeCase& c, std::ostream* out) { *out << c.name; }

class OutOfRangeValues : public LoadedPlugin, public ::testing::WithParamInterface<OutOfRangeCase> {
protected:
    // One second of a two-tone input through an instance whose parameter was at 0.3 and then
    // got `value`; the left and right outputs one after the other.
    std::vector<float> renderAfter(VstInt32 index, float value, float* readBack)
    {
        // Every render gets a new instance, so no sound or setting carries over from the one it is
        // compared with.
        AEffect* e = entry(host);
        call(e, effOpen);
        call(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
        call(e, effSetBlockSize, 0, 512);
        e->setParameter(e, kNumVoices, 1.0f);
        // Comes after the voice count so that a case testing kNumVoices itself also starts from
        // 0.3.
        e->setParameter(e, index, 0.3f);
        e->setParameter(e, index, value);
        *readBack = e->getParameter(e, index);
        call(e, effMainsChanged, 0, 1);
        const int n = 44100;
        // Left fills the first n samples and right the next n, which is why the right pointers
        // below are offset by n.
        std::vector<float> in(2 * n), out(2 * n);
        for (int i = 0; i < n; ++i) {
            in[i] = static_cast<float>(0.5 * std::sin(i * 2 * 3.14159265 * 220 / 44100));
            in[n + i] = static_cast<float>(0.5 * std::sin(i * 2 * 3.14159265 * 331 / 44100));
        }
        for (int start = 0; start < n; start += 512) {
            const int frames = std::min(512, n - start);
            float* inputs[2] = {in.data() + start, in.data() + n + start};
            float* outputs[2] = {out.data() + start, out.data() + n + start};
            e->processReplacing(e, inputs, outputs, frames);
        }
        call(e, effMainsChanged, 0, 0);
        call(e, effClose);
        return out;
    }
};

// Hosts and scripts send values outside 0 to 1 and values that are not numbers; the effect
// takes the nearer end of the range, ignores what is not a number, and sounds exactly as if
// it had been sent the value it took.
TEST_P(OutOfRangeValues, ActAsTheNearerEndOrChangeNothing)
{
    const OutOfRangeCase& c = GetParam();
    // A NaN in takenAs means the value sent is ignored, so the 0.3 set before it must remain. It
    // takes isnan to see this, as NaN compares unequal even to itself.
    const float expected = std::isnan(c.takenAs) ? 0.3f : c.takenAs;
    // Minus one matches none of the expected values, so a read-back that was never written cannot
    // pass.
    float readBack = -1.0f, readBackLegal = -1.0f;
    const std::vector<float> sent = renderAfter(c.index, c.sent, &readBack);
    const std::vector<float> legal = renderAfter(c.index, expected, &readBackLegal);
    EXPECT_EQ(readBack, expected);
    EXPECT_EQ(readBackLegal, expected);
    // Equality alone would accept the same infinity in both renders, so the samples are checked
    // for being finite first.
    for (float sample : sent)
        ASSERT_TRUE(std::isfinite(sample));
    EXPECT_EQ(sent, legal);
}

// The name of each case becomes part of a test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Values, OutOfRangeValues,
    ::testing::Values(OutOfRangeCase{"dryWetNaN", kDryWet, kNaN, kNaN},
                      OutOfRangeCase{"dryWetInfinity", kDryWet, kInf, 1.0f},
                      OutOfRangeCase{"dryWetMinusInfinity", kDryWet, -kInf, 0.0f},
                      OutOfRangeCase{"dryWetHuge", kDryWet, 1e30f, 1.0f},
                      OutOfRangeCase{"dryWetTwo", kDryWet, 2.0f, 1.0f},
                      OutOfRangeCase{"dryWetMinusOne", kDryWet, -1.0f, 0.0f},
                      OutOfRangeCase{"feedbackNaN", kFeedback, kNaN, kNaN},
                      OutOfRangeCase{"feedbackFour", kFeedback, 4.0f, 1.0f},
                      OutOfRangeCase{"feedbackMinusOne", kFeedback, -1.0f, 0.0f},
                      OutOfRangeCase{"grainSizeHuge", kGrainSize, 1e30f, 1.0f},
                      OutOfRangeCase{"coarseMinusInfinity", kCoarse, -kInf, 0.0f},
                      OutOfRangeCase{"numVoicesNaN", kNumVoices, kNaN, kNaN}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
