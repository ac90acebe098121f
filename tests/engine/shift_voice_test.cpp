#include "engine/shift_voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

std::unique_ptr<ShiftVoice> newVoice() { return std::make_unique<ShiftVoice>(); }

// Grain size in milliseconds that gives exactly `samples` at 44,100 Hz.
double msFor(int samples) { return (samples + 0.5) / 44.1; }

TEST(ShiftVoice, StartsWithTwentyMillisecondGrainHalfAGrainApart)
{
    auto v = newVoice();
    EXPECT_EQ(v->getGrainLength(), 882);
    EXPECT_EQ(v->getWriteIndex(), 882);
    EXPECT_EQ(v->getHeadA(), 441.0);
    EXPECT_EQ(v->getHeadB(), 0.0);
    EXPECT_EQ(v->getRatio(), 1.0);
    EXPECT_TRUE(v->isPitchUp());
    EXPECT_EQ(v->getFeedbackGain(), 0.0);
    EXPECT_EQ(v->windowAt(0), 0.0);
    EXPECT_EQ(v->windowAt(441), 1.0);
    EXPECT_EQ(v->windowAt(882), 0.0);
    EXPECT_EQ(v->windowAt(1), 2.0 / 882);
}

TEST(ShiftVoice, ImpulseComesBackAfterHalfAGrainAtUnityGain)
{
    auto v = newVoice();
    for (int call = 1; call <= 1000; ++call) {
        const double out = v->tick(call == 1 ? 1.0 : 0.0);
        if (call == 442)
            EXPECT_EQ(out, 1.0) << "call " << call;
        else
            EXPECT_EQ(out, 0.0) << "call " << call;
    }
}

TEST(ShiftVoice, PitchRatioAndMode)
{
    struct Case {
        double semitones;
        double ratio;
        bool up;
    };
    const Case cases[] = {{12.0, 2.0, true}, {-12.0, 0.5, false}, {0.0, 1.0, true}, {24.0, 4.0, true},
                          {-0.01, std::pow(2.0, -0.01 * 0.08333333333333333), false}};
    for (const Case& c : cases) {
        auto v = newVoice();
        v->setPitch(c.semitones);
        EXPECT_EQ(v->getRatio(), c.ratio) << c.semitones;
        EXPECT_EQ(v->isPitchUp(), c.up) << c.semitones;
    }
    auto v = newVoice();
    v->setPitch(25.0);
    EXPECT_NEAR(v->getRatio(), 4.2379, 1e-4);
    v->setPitch(-25.0);
    EXPECT_NEAR(v->getRatio(), 0.2360, 1e-4);
}

TEST(ShiftVoice, NonFiniteOrAbsurdTranspositionCannotThrowHeadsOutOfTheRing)
{
    auto v = newVoice();
    v->setPitch(7.0);
    const double ratio = v->getRatio();
    v->setPitch(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(v->getRatio(), ratio);
    v->setPitch(1e30);
    EXPECT_EQ(v->getRatio(), 1024.0);
    v->setPitch(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(v->getRatio(), 1.0 / 1024.0);
    v->setPitch(1e30);
    for (int i = 0; i < 5000; ++i) {
        const double out = v->tick(0.25);
        ASSERT_TRUE(std::isfinite(out));
        ASSERT_GE(v->getHeadA(), 0.0);
        ASSERT_GE(v->getHeadB(), 0.0);
    }
}

TEST(ShiftVoice, ConstantInputSettlesNearUnityBothWays)
{
    auto up = newVoice();
    up->setPitch(12.0);
    auto down = newVoice();
    down->setPitch(-12.0);
    for (int i = 0; i < 5000; ++i) {
        up->tick(1.0);
        down->tick(1.0);
    }
    for (int i = 0; i < 3000; ++i) {
        const double u = up->tick(1.0);
        EXPECT_GE(u, 1.0 - 2.0 / 882 - 1e-12);
        EXPECT_LE(u, 1.0 + 1e-12);
        EXPECT_NEAR(down->tick(1.0), 1.0, 4e-16);
    }
}

TEST(ShiftVoice, GrainSizeInSamples)
{
    const struct {
        double ms;
        int samples;
    } cases[] = {{1.0, 44}, {20.0, 882}, {300.0, 13230}, {6000.0, 262143}, {1e300, 262143},
                 {std::numeric_limits<double>::infinity(), 262143}};
    for (const auto& c : cases) {
        auto v = newVoice();
        v->setGrainSize(c.ms);
        EXPECT_EQ(v->getGrainLength(), c.samples) << c.ms;
        EXPECT_EQ(v->getWriteIndex(), c.samples);
        EXPECT_EQ(v->getHeadB(), 0.0);
        EXPECT_EQ(v->getHeadA(), c.samples - c.samples / 2);
    }
}

TEST(ShiftVoice, GrainSizeBelowOneMillisecondKeepsLengthButResets)
{
    for (double ms : {0.5, 0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        auto v = newVoice();
        v->setWindow(2);
        for (int i = 0; i < 100; ++i)
            v->tick(0.5);
        v->setGrainSize(ms);
        EXPECT_EQ(v->getGrainLength(), 882);
        EXPECT_EQ(v->getWriteIndex(), 882);
        EXPECT_EQ(v->getHeadB(), 0.0);
        EXPECT_EQ(v->getHeadA(), 441.0);
        EXPECT_EQ(v->windowAt(441), 1.0);  // rebuilt in the stored (squared cosine) shape
        EXPECT_EQ(v->windowAt(1), std::sin(3.141592653589793 / 882) * std::sin(3.141592653589793 / 882));
    }
}

TEST(ShiftVoice, WindowTypeSelectsShape)
{
    const double tri1 = 2.0 / 882;
    const double s = std::sin(3.141592653589793 / 882);
    const struct {
        int type;
        int stored;
        double entry1;
    } cases[] = {{0, 1, tri1}, {-3, 1, tri1}, {7, 7, tri1}, {2, 2, s * s}, {1, 1, tri1}};
    for (const auto& c : cases) {
        auto v = newVoice();
        v->setWindow(c.type);
        EXPECT_EQ(v->getWindowType(), c.stored) << c.type;
        EXPECT_EQ(v->windowAt(1), c.entry1) << c.type;
        EXPECT_EQ(v->windowAt(882), 0.0);
    }
}

TEST(ShiftVoice, SquaredCosineIsTheRaisedCosineBell)
{
    auto v = newVoice();
    v->setWindow(2);
    EXPECT_EQ(v->windowAt(0), 0.0);
    EXPECT_EQ(v->windowAt(441), 1.0);
    for (int i = 0; i < 882; ++i) {
        const double s = std::sin((3.141592653589793 / 882) * i);
        ASSERT_EQ(v->windowAt(i), s * s) << i;
    }
    for (int i = 882; i < ShiftVoice::kTableSize; i += 997)
        ASSERT_EQ(v->windowAt(i), 0.0);
}

TEST(ShiftVoice, OddTriangle)
{
    auto v = newVoice();
    v->setGrainSize(msFor(45));
    ASSERT_EQ(v->getGrainLength(), 45);
    EXPECT_EQ(v->windowAt(22), 44.0 / 45);
    EXPECT_EQ(v->windowAt(44), 0.0);
    EXPECT_EQ(v->windowAt(45), 0.0);
    EXPECT_EQ(v->windowAt(21), 42.0 / 45);
    EXPECT_EQ(v->windowAt(23), 42.0 / 45);
}

TEST(ShiftVoice, ShrinkingGrainClearsTheOldTail)
{
    auto v = newVoice();
    v->setGrainSize(300.0);
    v->setGrainSize(1.0);
    for (int i = 44; i <= 13231; ++i)
        ASSERT_EQ(v->windowAt(i), 0.0) << i;
}

TEST(ShiftVoice, OutputIsLimitedAndTheLimitIsFedBack)
{
    auto v = newVoice();
    v->setFeedback(50.0);
    double out = 0.0;
    for (int call = 1; call <= 442; ++call)
        out = v->tick(5.0);
    EXPECT_EQ(out, 4.0);
    const int w = v->getWriteIndex();
    v->tick(5.0);
    EXPECT_EQ(v->delayAt(w), 5.0 + 0.5 * 4.0);

    auto n = newVoice();
    for (int call = 1; call <= 442; ++call)
        out = n->tick(call == 1 ? std::numeric_limits<double>::quiet_NaN() : 0.0);
    EXPECT_EQ(out, -4.0);
    EXPECT_EQ(n->getLastOutput(), -4.0);
}

TEST(ShiftVoice, WriteIndexWrapsAndSlotZeroIsCopiedToTheGuard)
{
    auto v = newVoice();
    const int ticksToEnd = ShiftVoice::kRingSlots - 882;
    for (int i = 0; i < ticksToEnd - 1; ++i)
        v->tick(0.0);
    EXPECT_EQ(v->getWriteIndex(), ShiftVoice::kRingSlots - 1);
    v->tick(0.0);  // writes slot 262,142
    EXPECT_EQ(v->getWriteIndex(), ShiftVoice::kRingSlots);
    v->tick(0.75);  // wraps and writes slot 0
    EXPECT_EQ(v->getWriteIndex(), 1);
    EXPECT_EQ(v->delayAt(0), 0.75);
    EXPECT_EQ(v->delayAt(ShiftVoice::kRingSlots), 0.75);
    v->tick(0.5);
    EXPECT_EQ(v->delayAt(1), 0.5);
    EXPECT_EQ(v->delayAt(ShiftVoice::kRingSlots), 0.75);
}

TEST(ShiftVoice, HeadsStayInsideTheRingAtEveryRatioAndTheLargestGrain)
{
    for (double semis : {-25.0, -12.0, -0.3, 0.0, 0.3, 7.0, 12.0, 25.0}) {
        auto v = newVoice();
        v->setGrainSize(6000.0);
        v->setPitch(semis);
        for (int i = 0; i < 300000; ++i) {
            const double out = v->tick((i % 37) * 0.01);
            ASSERT_TRUE(std::isfinite(out));
            ASSERT_GE(v->getHeadA(), 0.0) << semis << " at " << i;
            ASSERT_LT(v->getHeadA(), 262143.0 + 26.0);
        }
    }
}

TEST(ShiftVoice, FeedbackPercent)
{
    auto v = newVoice();
    v->setFeedback(-100.0);
    EXPECT_EQ(v->getFeedbackGain(), -1.0);
    v->setFeedback(250.0);
    EXPECT_EQ(v->getFeedbackGain(), 2.5);
}

}  // namespace
