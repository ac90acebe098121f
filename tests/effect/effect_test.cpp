/*
 * Pins the effect's numbers exactly, from the start values through the parameter mapping to the
 * rendered audio. Values given to setParameter pass the VST 2 layer, while those set on the core
 * skip its clamp; either way they reach the current program and the voice bank. The tests read
 * these places back and compare samples with the input or with a separately driven bank. Traffic
 * to the host and the editor is caught by a recording callback and a spy.
 */
#include "effect_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using test::newEffect;

namespace {

TEST(GrainShiftEffect, StartState)
{
    auto fx = newEffect();
    const float expected[] = {0.2f, 0.1f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(fx->getParameter(i), expected[i]) << i;
    const VoiceBank& bank = fx->getBank();
    EXPECT_EQ(bank.getNumVoices(), 2);
    // 0.1f lies slightly above 0.1, so 0.1f * 299 + 1 in double precision is not quite 30.9. At
    // 44.1 samples per millisecond this comes to about 1362.69 samples, which the grain length
    // cuts to 1362.
    EXPECT_EQ(fx->physicalValue(kGrainSize), 30.90000044554472);
    EXPECT_EQ(bank.voice(0).getGrainLength(), 1362);
    EXPECT_EQ(fx->physicalValue(kWindow), 1.0);
    EXPECT_EQ(bank.voice(0).getWindowType(), 1);
    EXPECT_EQ(bank.getPitch(), 0.0);
    EXPECT_EQ(bank.voice(0).getFeedbackGain(), 0.0);
    EXPECT_EQ(bank.getWet(), 1.0);
    EXPECT_EQ(bank.getDry(), 0.0);
    EXPECT_EQ(bank.getSpread(), 1.0);

    AEffect* e = fx->getAeffect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->flags, effFlagsCanMono | effFlagsCanReplacing);  // no editor in this build
    EXPECT_EQ(e->numPrograms, 8);
    EXPECT_EQ(e->numParams, 8);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->version, 1);
    EXPECT_EQ(e->initialDelay, 0);
    // Compares the id as bytes in memory, which fixes its storage order; the integer those bytes
    // form depends on the machine's byte order.
    EXPECT_EQ(std::memcmp(&e->uniqueID, "VtRa", 4), 0);
    EXPECT_EQ(fx->getProgram(), 0);
}

struct MappingCase {
    VstInt32 index;
    float value;
    // Compared without tolerance, so it must be the double that results from the float input: 0.7f
    // gives 0.699999988079071, not 0.7.
    double physical;
};

class Mapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(Mapping, NormalisedToPhysical)
{
    const MappingCase c = GetParam();
    auto fx = newEffect();
    // The core's own mapping, values outside 0 to 1 included (the VST 2 layer clamps them).
    fx->getCore().setParameter(c.index, c.value);
    EXPECT_EQ(fx->physicalValue(c.index), c.physical);
    // The value is kept exactly as given, even 1e30f, whose physical value stops at 2147483647.
    // Program 0 is current, so it must hold the same number.
    EXPECT_EQ(fx->getParameter(c.index), c.value);
    EXPECT_EQ(fx->getPrograms()[0].values[c.index], c.value);
}

INSTANTIATE_TEST_SUITE_P(Thresholds, Mapping,
    ::testing::Values(MappingCase{kNumVoices, 0.124f, 0}, MappingCase{kNumVoices, 0.125f, 2},
                      MappingCase{kNumVoices, 0.375f, 4}, MappingCase{kNumVoices, 0.625f, 6},
                      MappingCase{kNumVoices, 0.875f, 8}, MappingCase{kNumVoices, 1.0f, 8},
                      MappingCase{kWindow, 0.0f, 1}, MappingCase{kWindow, 0.1f, 2}, MappingCase{kWindow, 1.0f, 10},
                      MappingCase{kCoarse, 0.5f, 0}, MappingCase{kCoarse, 0.49f, -1},
                      MappingCase{kCoarse, 0.0f, -24}, MappingCase{kCoarse, 1.0f, 24},
                      MappingCase{kGrainSize, 0.0f, 1}, MappingCase{kGrainSize, 1.0f, 300},
                      MappingCase{kDryWet, 0.0f, 0}, MappingCase{kFine, 0.0f, -100},
                      MappingCase{kFeedback, 1.0f, 100}, MappingCase{kSpread, 0.7f, 0.699999988079071},
                      MappingCase{kNumVoices, 1e30f, 2147483647.0}, MappingCase{kNumVoices, -1.0f, -8}));

// Voices come in twos: 0.375f * 4 = 1.5 rounds to 2 and doubles to 4. Outside 0 to 1 the mapping
// still yields numbers, 2147483647 for 1e30f and -8 for -1.0f, but the bank must end up with no
// voices, and likewise for NaN.
TEST(GrainShiftEffect, VoiceCountFromTheMappingReachesTheBank)
{
    const struct {
        float value;
        int voices;
    } cases[] = {{0.124f, 0}, {0.125f, 2}, {0.375f, 4}, {0.625f, 6}, {0.875f, 8}, {1.0f, 8}, {1e30f, 0},
                 {-1.0f, 0}, {std::nanf(""), 0}};
    for (const auto& c : cases) {
        auto fx = newEffect();
        fx->getCore().setParameter(kNumVoices, c.value);
        EXPECT_EQ(fx->getBank().getNumVoices(), c.voices) << c.value;
    }
}

// Coarse 0.75 gives 0.75 * 48 - 24 = 12 semitones, and fine 0.75 gives 50 cents, or 0.5. Setting
// coarse again must leave 12.5: adding to the old total would give more, and forgetting the fine
// share would give 12.0.
TEST(GrainShiftEffect, TotalTranspositionIsRebuiltFromBothShares)
{
    auto fx = newEffect();
    fx->setParameter(kCoarse, 0.75f);
    EXPECT_EQ(fx->getBank().getPitch(), 12.0);
    fx->setParameter(kFine, 0.75f);
    EXPECT_EQ(fx->getBank().getPitch(), 12.5);
    fx->setParameter(kCoarse, 0.75f);
    EXPECT_EQ(fx->getBank().getPitch(), 12.5);
}

TEST(GrainShiftEffect, IndexOutOfRangeChangesNothingButStillTellsTheEditor)
{
    // 8 is the first index past the table and -1 the last one before it, so both edges of the
    // range check are covered.
    for (VstInt32 index : {8, -1}) {
        auto fx = newEffect();
        auto* spy = new test::SpyEditor(fx.get());
        fx->setParameter(index, 0.3f);
        EXPECT_EQ(fx->getParameter(index), 0.0f);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(fx->getPrograms()[0].values[i], kParameters[i].startValue);
        EXPECT_EQ(fx->getBank().getNumVoices(), 2);
        EXPECT_EQ(spy->postUpdates, 1);
        ASSERT_EQ(spy->calls.size(), 1u);
        EXPECT_EQ(spy->calls[0].first, index);
        EXPECT_EQ(spy->calls[0].second, 0.3f);
    }
}

TEST(GrainShiftEffect, ProcessAddsAndProcessReplacingOverwrites)
{
    const test::Stereo in = test::signal(700);
    for (bool accumulate : {false, true}) {
        auto fx = newEffect();
        // Fully dry output equals the input bit for bit, so the two calls differ only in whether
        // the 0.5 already in the buffer is kept.
        fx->setParameter(kDryWet, 0.0f);
        // channels() is not const, so each pass needs its own modifiable copy of the shared input.
        test::Stereo input = in;
        test::Stereo out(700, 0.5f);
        if (accumulate)
            fx->process(input.channels(), out.channels(), 700);
        else
            fx->processReplacing(input.channels(), out.channels(), 700);
        for (size_t i = 0; i < 700; ++i) {
            ASSERT_EQ(out.l[i], accumulate ? 0.5f + in.l[i] : in.l[i]) << i;
            ASSERT_EQ(out.r[i], accumulate ? 0.5f + in.r[i] : in.r[i]) << i;
        }
    }
}

// Drives a second bank by hand as the reference. It goes through the effect's start values first
// and then the same changes in the same order, so any state the setters leave behind agrees before
// the first sample.
TEST(GrainShiftEffect, ProcessingMatchesTheBankFrameByFrame)
{
    auto fx = newEffect();
    auto bank = std::make_unique<VoiceBank>();
    fx->setParameter(kNumVoices, 1.0f);
    fx->setParameter(kCoarse, 0.65f);
    fx->setParameter(kFeedback, 0.8f);
    fx->setParameter(kDryWet, 0.7f);
    fx->setParameter(kSpread, 0.3f);
    bank->setNumVoices(2);
    bank->setGrainSize(0.1f * 299.0 + 1.0);
    bank->setWindow(1);
    bank->setPitch(0.0);
    bank->setFeedback(0.0);
    bank->setDryWet(100.0);
    bank->setSpread(1.0);
    bank->setNumVoices(8);
    // Coarse 0.65 gives 0.65 * 48 - 24 = 7.2, which the mapping takes down to 7 whole semitones.
    bank->setPitch(7.0);
    bank->setFeedback(0.8f * 200.0 - 100.0);
    bank->setDryWet(0.7f * 100.0);
    bank->setSpread(0.3f);

    test::Stereo in = test::signal(4000);
    test::Stereo out(4000);
    fx->processReplacing(in.channels(), out.channels(), 1000);
    // The second block continues at sample 1000. Splitting the run shows that voice state carries
    // over between calls, since the reference bank processes all 4000 frames without a break.
    float* ins[2] = {in.l.data() + 1000, in.r.data() + 1000};
    float* outs[2] = {out.l.data() + 1000, out.r.data() + 1000};
    fx->processReplacing(ins, outs, 3000);
    for (size_t i = 0; i < 4000; ++i) {
        float l, r;
        bank->processFrame(&in.l[i], &in.r[i], &l, &r);
        ASSERT_EQ(out.l[i], l) << i;
        ASSERT_EQ(out.r[i], r) << i;
    }
}

TEST(GrainShiftEffect, NonPositiveFrameCountTouchesNothing)
{
    // The count is signed; a negative one treated as unsigned would run far past these eight
    // samples.
    for (VstInt32 frames : {0, -5}) {
        auto fx = newEffect();
        test::Stereo in = test::signal(8);
        test::Stereo out(8, 0.25f);
        const int writeIndex = fx->getBank().voice(0).getWriteIndex();
        fx->processReplacing(in.channels(), out.channels(), frames);
        fx->process(in.channels(), out.channels(), frames);
        EXPECT_EQ(fx->getBank().voice(0).getWriteIndex(), writeIndex);
        for (float s : out.l)
            EXPECT_EQ(s, 0.25f);
    }
}

// Covers one absent channel, an absent input list and an absent output list. A write index still
// at its starting 1362 shows that no frame reached the voice, not even for the channel that was
// present.
TEST(GrainShiftEffect, MissingBuffersAreNotTouched)
{
    auto fx = newEffect();
    test::Stereo in = test::signal(8);
    test::Stereo out(8);
    float* half[2] = {out.l.data(), nullptr};
    fx->processReplacing(in.channels(), half, 8);
    fx->processReplacing(nullptr, out.channels(), 8);
    fx->process(in.channels(), nullptr, 8);
    EXPECT_EQ(fx->getBank().voice(0).getWriteIndex(), 1362);
}

// Only the first opcode reaches the bank. The combined one updates the effect's own rate and block
// size, so the bank is still expected at 48000 after 96000 was sent.
TEST(GrainShiftEffect, SampleRateIsStoredAndHandedToTheEngine)
{
    auto fx = newEffect();
    fx->dispatcher(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(fx->getSampleRate(), 48000.0f);
    EXPECT_EQ(fx->getBank().getSampleRate(), 48000.0);
    fx->dispatcher(effSetBlockSizeAndSampleRate, 0, 256, nullptr, 96000.0f);
    EXPECT_EQ(fx->getSampleRate(), 96000.0f);
    EXPECT_EQ(fx->getBlockSize(), 256);
    EXPECT_EQ(fx->getBank().getSampleRate(), 48000.0);
}

TEST(GrainShiftEffect, EditorHearsEveryChangeAfterItIsStored)
{
    auto fx = newEffect();
    auto* spy = new test::SpyEditor(fx.get());
    // A fresh effect has no editor flag, so finding it here shows that constructing the spy
    // attached it.
    EXPECT_EQ(fx->getAeffect()->flags & effFlagsHasEditor, effFlagsHasEditor);
    fx->setParameter(kCoarse, 0.65f);
    ASSERT_EQ(spy->calls.size(), 1u);
    EXPECT_EQ(spy->calls[0], std::make_pair(VstInt32{kCoarse}, 0.65f));
    EXPECT_EQ(spy->postUpdates, 1);
}

// The host callback is a plain function pointer and cannot capture, so it leaves its report here.
// Both start at -1, which differs from what the test expects, so a report that never came is
// noticed.
VstInt32 automatedIndex = -1;
float automatedValue = -1.0f;
VstIntPtr VST_CALL recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt)
{
    if (opcode == audioMasterAutomate) {
        automatedIndex = index;
        automatedValue = opt;
    }
    return opcode == audioMasterVersion ? 2300 : 0;
}

TEST(GrainShiftEffect, AutomatedChangeIsAppliedThenReported)
{
    auto fx = std::make_unique<GrainShiftEffect>(recordingHost);
    fx->setParameterAutomated(kDryWet, 0.5f);
    EXPECT_EQ(fx->getParameter(kDryWet), 0.5f);
    EXPECT_EQ(automatedIndex, kDryWet);
    EXPECT_EQ(automatedValue, 0.5f);
}

// Checks the answers a host gets to general queries. The effect names 2300 as its VST version
// although the test host reports 2400, so the reply is not an echo of the host. An index past the
// last parameter cannot be automated, and a chunk request returns size 0.
TEST(GrainShiftEffect, BaseDefaults)
{
    auto fx = newEffect();
    EXPECT_EQ(fx->dispatcher(effGetVstVersion, 0, 0, nullptr, 0), 2300);
    EXPECT_EQ(fx->dispatcher(effGetVendorVersion, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(fx->dispatcher(effGetPlugCategory, 0, 0, nullptr, 0), kPlugCategUnknown);
    EXPECT_EQ(fx->dispatcher(effGetNumProgramCategories, 0, 0, nullptr, 0), 1);
    void* chunk = nullptr;
    EXPECT_EQ(fx->dispatcher(effGetChunk, 0, 0, &chunk, 0), 0);
    EXPECT_EQ(fx->dispatcher(effGetTailSize, 0, 0, nullptr, 0), 0);
    for (VstInt32 i = 0; i < 8; ++i)
        EXPECT_EQ(fx->dispatcher(effCanBeAutomated, i, 0, nullptr, 0), 1) << i;
    EXPECT_EQ(fx->dispatcher(effCanBeAutomated, 8, 0, nullptr, 0), 0);
    EXPECT_EQ(fx->dispatcher(effIdentify, 0, 0, nullptr, 0), kEffectIdentity);
    ERect* rect = nullptr;
    EXPECT_EQ(fx->dispatcher(effEditGetRect, 0, 0, &rect, 0), 0);  // no editor in this build
    EXPECT_EQ(fx->dispatcher(effEditOpen, 0, 0, nullptr, 0), 0);
}

}  // namespace
