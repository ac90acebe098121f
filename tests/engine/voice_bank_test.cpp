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

TEST(VoiceBank, NewlyActiveVoicesKeepTheirEarlierGrainSize)
{
    auto bank = newBank();
    bank->setNumVoices(2);
    bank->setGrainSize(100.0);
    bank->setNumVoices(8);
    EXPECT_EQ(bank->voice(0).getGrainLength(), 4410);
    EXPECT_EQ(bank->voice(1).getGrainLength(), 4410);
    for (int v = 2; v < 8; ++v)
        EXPECT_EQ(bank->voice(v).getGrainLength(), 882) << v;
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
