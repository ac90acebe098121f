#include "engine/voice_bank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

double ratioOf(double semitones) { return std::pow(2.0, semitones * 0.08333333333333333); }

std::unique_ptr<VoiceBank> newBank() { return std::make_unique<VoiceBank>(); }

TEST(VoiceBank, VoiceCountFallsToZeroOutsideRangeAndIsEven)
{
    const struct {
        int requested;
        int active;
    } cases[] = {{9, 0}, {-2, 0}, {7, 6}, {1, 0}, {0, 0}, {4, 4}, {8, 8}, {3, 2}};
    for (const auto& c : cases) {
        auto bank = newBank();
        bank->setNumVoices(c.requested);
        EXPECT_EQ(bank->getNumVoices(), c.active) << c.requested;
    }
}

TEST(VoiceBank, TranspositionIsSharedOverThePairsWithAlternatingSigns)
{
    const struct {
        int voices;
        std::vector<double> shares;
    } cases[] = {
        {2, {12, -12}},
        {4, {12, -12, -6, 6}},
        {6, {12, -12, -8, 8, 4, -4}},
        {8, {12, -12, -9, 9, 6, -6, -3, 3}},
    };
    for (const auto& c : cases) {
        auto bank = newBank();
        bank->setNumVoices(c.voices);
        bank->setPitch(12.0);
        for (int v = 0; v < c.voices; ++v)
            EXPECT_EQ(bank->voice(v).getRatio(), ratioOf(c.shares[v])) << c.voices << " voices, voice " << v;
    }
}

TEST(VoiceBank, NegativeTotalReversesEverySign)
{
    auto bank = newBank();
    bank->setNumVoices(4);
    bank->setPitch(-7.0);
    const double expected[] = {-7.0, 7.0, 3.5, -3.5};
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(bank->voice(v).getRatio(), ratioOf(expected[v]));
}

TEST(VoiceBank, LoweringTheCountFreezesTheUpperVoices)
{
    auto bank = newBank();
    bank->setNumVoices(8);
    bank->setPitch(12.0);
    bank->setNumVoices(4);
    const double expected[] = {12, -12, -6, 6, 6, -6, -3, 3};
    for (int v = 0; v < 8; ++v)
        EXPECT_EQ(bank->voice(v).getRatio(), ratioOf(expected[v])) << v;
}

// Where a voice is in its delay line and what it holds, beside what it is set to.
struct Position {
    std::int32_t writeIndex;
    double headA, headB, lastOutput;
    bool operator==(const Position&) const = default;
};

Position positionOf(const ShiftVoice& v) { return {v.getWriteIndex(), v.getHeadA(), v.getHeadB(), v.getLastOutput()}; }

// A grain reset moves the write index and the heads; the last output stays.
Position afterGrainReset(std::int32_t grainLength, double lastOutput = 0.0)
{
    return {grainLength, static_cast<double>(grainLength - grainLength / 2), 0.0, lastOutput};
}

void runFrames(VoiceBank& bank, int frames)
{
    for (int i = 0; i < frames; ++i) {
        const float l = static_cast<float>(std::sin(i * 0.05) * 0.5);
        const float r = static_cast<float>(std::cos(i * 0.031) * 0.4);
        float outL = 0.0f;
        float outR = 0.0f;
        bank.processFrame(&l, &r, &outL, &outR);
    }
}

// Voices 2 and 3 run, are switched off (their state frozen), the bank gets `whileOff`, and
// they are switched on again: they take what the running voices were given while they were
// off, and go on from where they stopped unless their grain size changed.
TEST(VoiceBank, NewlyActiveVoicesTakeTheGrainSizeWindowAndFeedbackTheRunningOnesHave)
{
    const struct {
        const char* name;
        void (*whileOff)(VoiceBank&);
        std::int32_t grainLength;
        std::int32_t windowType;
        double feedbackGain;
        bool reset;  // positions as after a grain reset; otherwise as they were frozen
    } cases[] = {
        {"grain size", [](VoiceBank& b) { b.setGrainSize(150.0); }, 6615, 1, 0.25, true},
        {"window", [](VoiceBank& b) { b.setWindow(2); }, 1323, 2, 0.25, false},
        {"feedback", [](VoiceBank& b) { b.setFeedback(-40.0); }, 1323, 1, -0.4, false},
        {"all three, window first", [](VoiceBank& b) { b.setWindow(2); b.setGrainSize(100.0); b.setFeedback(10.0); },
         4410, 2, 0.1, true},
        {"values equal to theirs", [](VoiceBank& b) { b.setGrainSize(30.0); b.setWindow(1); b.setFeedback(25.0); },
         1323, 1, 0.25, false},
        {"a change and its undoing", [](VoiceBank& b) { b.setGrainSize(90.0); b.setGrainSize(30.0); },
         1323, 1, 0.25, false},
        {"ignored values", [](VoiceBank& b) { b.setGrainSize(0.5); b.setWindow(0); }, 1323, 1, 0.25, false},
        {"with no voice running", [](VoiceBank& b) { b.setNumVoices(0); b.setGrainSize(150.0); b.setWindow(2); },
         6615, 2, 0.25, true},
        {"nothing", [](VoiceBank&) {}, 1323, 1, 0.25, false},
    };
    for (const auto& c : cases) {
        auto bank = newBank();
        bank->setNumVoices(4);
        bank->setGrainSize(30.0);
        bank->setFeedback(25.0);
        bank->setPitch(5.0);
        runFrames(*bank, 700);
        bank->setNumVoices(2);
        const Position frozen[] = {positionOf(bank->voice(2)), positionOf(bank->voice(3))};
        c.whileOff(*bank);
        runFrames(*bank, 300);
        bank->setNumVoices(4);
        for (int v = 2; v < 4; ++v) {
            const ShiftVoice& voice = bank->voice(v);
            EXPECT_EQ(voice.getGrainLength(), c.grainLength) << c.name << ", voice " << v;
            EXPECT_EQ(voice.getWindowType(), c.windowType) << c.name << ", voice " << v;
            EXPECT_EQ(voice.getFeedbackGain(), c.feedbackGain) << c.name << ", voice " << v;
            EXPECT_EQ(voice.windowEntries(), bank->voice(0).windowEntries()) << c.name << ", voice " << v;
            const Position expected =
                c.reset ? afterGrainReset(c.grainLength, frozen[v - 2].lastOutput) : frozen[v - 2];
            EXPECT_EQ(positionOf(voice), expected) << c.name << ", voice " << v;
        }
    }
}

// The same voices switched off and on twice: the second time the running voices were given
// nothing new, so the voices brought up to date the first time go on from where they stopped.
TEST(VoiceBank, ShrinkAndGrowAgainKeepsVoicesThatAlreadyAgree)
{
    auto bank = newBank();
    bank->setNumVoices(8);
    bank->setPitch(-7.0);
    runFrames(*bank, 500);
    bank->setNumVoices(2);
    bank->setGrainSize(100.0);
    bank->setWindow(2);
    bank->setFeedback(30.0);
    bank->setNumVoices(8);
    runFrames(*bank, 500);
    bank->setNumVoices(4);
    const Position frozen[] = {positionOf(bank->voice(4)), positionOf(bank->voice(5)), positionOf(bank->voice(6)),
                               positionOf(bank->voice(7))};
    runFrames(*bank, 200);
    bank->setNumVoices(8);
    for (int v = 0; v < 8; ++v) {
        EXPECT_EQ(bank->voice(v).getGrainLength(), 4410) << v;
        EXPECT_EQ(bank->voice(v).getWindowType(), 2) << v;
        EXPECT_EQ(bank->voice(v).getFeedbackGain(), 0.3) << v;
    }
    for (int v = 4; v < 8; ++v)
        EXPECT_EQ(positionOf(bank->voice(v)), frozen[v - 4]) << v;
}

// A bank that was never given a grain size, window or feedback leaves each voice its own,
// also at another sample rate, which every voice follows.
TEST(VoiceBank, VoicesOfABankGivenNoValueKeepTheirOwn)
{
    for (double rate : {44100.0, 96000.0}) {
        auto bank = newBank();
        bank->setSampleRate(rate);
        bank->setNumVoices(2);
        runFrames(*bank, 100);
        bank->setNumVoices(8);
        const std::int32_t grain = static_cast<std::int32_t>(20.0 * rate * 0.001);
        for (int v = 2; v < 8; ++v) {
            EXPECT_EQ(bank->voice(v).getGrainLength(), grain) << rate << " Hz, voice " << v;
            EXPECT_EQ(bank->voice(v).getWindowType(), 1) << rate << " Hz, voice " << v;
            EXPECT_EQ(bank->voice(v).getFeedbackGain(), 0.0) << rate << " Hz, voice " << v;
            EXPECT_EQ(positionOf(bank->voice(v)), afterGrainReset(grain)) << rate << " Hz, voice " << v;
        }
    }
}

TEST(VoiceBank, DryWetAndSpreadSettings)
{
    auto bank = newBank();
    bank->setDryWet(50.0);
    EXPECT_EQ(bank->getWet(), 0.5);
    EXPECT_EQ(bank->getDry(), 0.5);
    bank->setDryWet(150.0);
    EXPECT_EQ(bank->getWet(), 1.5);
    EXPECT_EQ(bank->getDry(), -0.5);

    bank->setSpread(0.25);
    for (double ignored : {1.5, -0.1, std::numeric_limits<double>::quiet_NaN()}) {
        bank->setSpread(ignored);
        EXPECT_EQ(bank->getSpread(), 0.25);
    }
}

struct Frames {
    std::vector<float> l, r;
};

Frames run(VoiceBank& bank, const Frames& in)
{
    Frames out{std::vector<float>(in.l.size()), std::vector<float>(in.r.size())};
    for (size_t i = 0; i < in.l.size(); ++i)
        bank.processFrame(&in.l[i], &in.r[i], &out.l[i], &out.r[i]);
    return out;
}

Frames testSignal(size_t n, bool rightToo = true)
{
    Frames f{std::vector<float>(n), std::vector<float>(n)};
    for (size_t i = 0; i < n; ++i) {
        f.l[i] = static_cast<float>(std::sin(i * 0.05) * 0.5);
        f.r[i] = rightToo ? static_cast<float>(std::cos(i * 0.031) * 0.4) : 0.0f;
    }
    return f;
}

// Values equal to the ones the voices have, set while some are off, change nothing: the
// voices switched on again go on as they would have, to the bit.
TEST(VoiceBank, GrowingAfterAgreeingValuesSoundsAsIfNoneWasSet)
{
    const Frames in = testSignal(4000);
    std::vector<Frames> outputs;
    for (bool setAgreeing : {false, true}) {
        auto bank = newBank();
        bank->setNumVoices(6);
        bank->setWindow(2);
        bank->setFeedback(35.0);
        bank->setPitch(-4.0);
        bank->setDryWet(100.0);
        run(*bank, in);
        bank->setNumVoices(2);
        run(*bank, in);
        if (setAgreeing) {
            bank->setWindow(2);
            bank->setFeedback(35.0);
        }
        bank->setNumVoices(6);
        outputs.push_back(run(*bank, in));
    }
    EXPECT_EQ(outputs[0].l, outputs[1].l);
    EXPECT_EQ(outputs[0].r, outputs[1].r);
}

TEST(VoiceBank, NoVoicesGivesSilenceWetAndTheInputDry)
{
    const Frames in = testSignal(2000);
    auto wet = newBank();
    wet->setNumVoices(0);
    wet->setDryWet(100.0);
    wet->setSpread(1.0);
    const Frames silent = run(*wet, in);
    for (size_t i = 0; i < in.l.size(); ++i) {
        ASSERT_EQ(silent.l[i], 0.0f);
        ASSERT_EQ(silent.r[i], 0.0f);
    }
    auto dry = newBank();
    dry->setNumVoices(2);
    dry->setDryWet(0.0);
    dry->setSpread(1.0);
    const Frames through = run(*dry, in);
    EXPECT_EQ(through.l, in.l);
    EXPECT_EQ(through.r, in.r);
}

TEST(VoiceBank, SpreadZeroExchangesSidesAndOneKeepsThem)
{
    const Frames in = testSignal(3000, false);
    for (double spread : {0.0, 1.0}) {
        auto bank = newBank();
        bank->setNumVoices(2);
        bank->setPitch(0.0);
        bank->setDryWet(100.0);
        bank->setSpread(spread);
        const Frames out = run(*bank, in);
        const std::vector<float>& loud = spread == 0.0 ? out.r : out.l;
        const std::vector<float>& quiet = spread == 0.0 ? out.l : out.r;
        double energy = 0.0;
        for (size_t i = 0; i < in.l.size(); ++i) {
            ASSERT_EQ(quiet[i], 0.0f) << "spread " << spread << " frame " << i;
            energy += loud[i] * loud[i];
        }
        EXPECT_GT(energy, 10.0) << spread;
        // Two voices at unity ratio return the input half a grain (441 frames) later.
        EXPECT_EQ(loud[441 + 100], in.l[100]);
    }
}

TEST(VoiceBank, SpreadHalfIsMono)
{
    const Frames in = testSignal(3000);
    auto bank = newBank();
    bank->setNumVoices(4);
    bank->setPitch(5.0);
    bank->setDryWet(100.0);
    bank->setSpread(0.5);
    const Frames out = run(*bank, in);
    EXPECT_EQ(out.l, out.r);
}

TEST(VoiceBank, InPlaceEqualsSeparateBuffers)
{
    const Frames in = testSignal(5000);
    auto a = newBank();
    auto b = newBank();
    for (VoiceBank* bank : {a.get(), b.get()}) {
        bank->setNumVoices(6);
        bank->setPitch(-5.3);
        bank->setFeedback(40.0);
        bank->setDryWet(70.0);
        bank->setSpread(0.8);
    }
    const Frames separate = run(*a, in);
    Frames inPlace = in;
    for (size_t i = 0; i < inPlace.l.size(); ++i)
        b->processFrame(&inPlace.l[i], &inPlace.r[i], &inPlace.l[i], &inPlace.r[i]);
    EXPECT_EQ(inPlace.l, separate.l);
    EXPECT_EQ(inPlace.r, separate.r);
}

}  // namespace
