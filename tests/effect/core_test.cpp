// The format-neutral core on its own: physical values set directly (as LV2 ports and plain
// values do) against normalised ones (as VST 2 does), the table's round trips between the
// two, clamping, and programs restored from saved state.
#include "effect/grain_shift_core.h"
#include "effect_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Feeds the test signal through in blocks of 256 frames with a shorter last one: 6000 frames make
// 23 full blocks and one of 112. The result holds the whole left channel followed by the whole
// right, so one comparison covers both.
std::vector<float> render(GrainShiftCore& core, int frames)
{
    test::Stereo in = test::signal(static_cast<std::size_t>(frames));
    test::Stereo out(static_cast<std::size_t>(frames));
    for (int done = 0; done < frames; done += 256) {
        const int n = std::min(256, frames - done);
        core.process(in.l.data() + done, in.r.data() + done, out.l.data() + done, out.r.data() + done, n,
                     GrainShiftCore::Output::replace);
    }
    std::vector<float> both(out.l);
    both.insert(both.end(), out.r.begin(), out.r.end());
    return both;
}

// A parameter with a value in its own unit, such as semitones or milliseconds, not in 0 to 1.
struct PhysicalCase {
    ParameterIndex index;
    double physical;
};

// Values a host in physical units sends that the normalised path reaches as well.
class SameSoundEitherWay : public testing::TestWithParam<PhysicalCase> {};

// Two cores get the same settings, one by physical value and one through toNormalised, and must
// then agree in what they report and in what they play.
TEST_P(SameSoundEitherWay, PhysicalAndNormalisedGiveTheSameBits)
{
    const PhysicalCase c = GetParam();
    auto byPhysical = std::make_unique<GrainShiftCore>();
    auto byNormalised = std::make_unique<GrainShiftCore>();
    // Every voice on, so that each parameter reaches sound.
    byPhysical->setPhysical(kNumVoices, 8.0);
    // Full scale stands for 8 voices, matching the physical value given to the other core.
    byNormalised->setParameter(kNumVoices, 1.0f);
    byPhysical->setPhysical(c.index, c.physical);
    byNormalised->setParameter(c.index, toNormalised(c.index, c.physical));
    // An exact comparison, which works because the table holds values that survive being stored as
    // a float.
    EXPECT_EQ(byPhysical->physicalValue(c.index), c.physical);
    EXPECT_EQ(byNormalised->physicalValue(c.index), c.physical);
    EXPECT_EQ(byPhysical->getParameter(c.index), byNormalised->getParameter(c.index));
    const std::vector<float> a = render(*byPhysical, 6000);
    const std::vector<float> b = render(*byNormalised, 6000);
    // Compares the bytes, which is stricter than == on floats: 0.0 and -0.0 would count as
    // different.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
}

// The in-between values fall on fractions that a float holds exactly: 150.5 is the middle of the
// grain range 1 to 300, and 12.5 lies 112.5 / 200 = 0.5625 of the way from -100 to 100.
INSTANTIATE_TEST_SUITE_P(Core, SameSoundEitherWay,
                         testing::Values(PhysicalCase{kCoarse, 7.0}, PhysicalCase{kCoarse, -24.0},
                                         PhysicalCase{kFine, 12.5}, PhysicalCase{kNumVoices, 4.0},
                                         PhysicalCase{kGrainSize, 150.5}, PhysicalCase{kWindow, 2.0},
                                         PhysicalCase{kDryWet, 50.0}, PhysicalCase{kSpread, 0.5},
                                         PhysicalCase{kFeedback, 50.0}));

struct ClampCase {
    ParameterIndex index;
    double given;
    double expected;
};

class ClampedPhysical : public testing::TestWithParam<ClampCase> {};

TEST_P(ClampedPhysical, ReachesTheEngineInsideTheRange)
{
    const ClampCase c = GetParam();
    auto core = std::make_unique<GrainShiftCore>();
    core->setPhysical(c.index, c.given);
    EXPECT_EQ(core->physicalValue(c.index), c.expected);
    // The value must be in range in the normalised form as well, since that is what getParameter
    // hands to a host.
    EXPECT_EQ(toPhysical(c.index, core->getParameter(c.index)), c.expected) << "read back as normalised";
}

// Values between steps go to the nearest one and ties go up, so 6.5 becomes 7 but -6.5 becomes -6.
// Voices come in twos, which turns 3 into 4 and 1 into 2. Infinities stop at the ends like other
// values out of range.
INSTANTIATE_TEST_SUITE_P(
    Core, ClampedPhysical,
    testing::Values(ClampCase{kCoarse, 30.0, 24.0}, ClampCase{kCoarse, -1e30, -24.0}, ClampCase{kCoarse, 6.5, 7.0},
                    ClampCase{kCoarse, -6.5, -6.0}, ClampCase{kCoarse, kInf, 24.0},
                    ClampCase{kNumVoices, 3.0, 4.0}, ClampCase{kNumVoices, 1.0, 2.0}, ClampCase{kNumVoices, 9.0, 8.0},
                    ClampCase{kNumVoices, -kInf, 0.0}, ClampCase{kGrainSize, 0.0, 1.0},
                    ClampCase{kGrainSize, 1000.0, 300.0}, ClampCase{kWindow, 0.0, 1.0},
                    ClampCase{kWindow, 1.4, 1.0}, ClampCase{kFeedback, -500.0, -100.0},
                    ClampCase{kDryWet, 101.0, 100.0}, ClampCase{kSpread, -0.5, 0.0}));

TEST(Core, NotANumberGivesTheStartValue)
{
    auto core = std::make_unique<GrainShiftCore>();
    for (std::int32_t i = 0; i < kNumParameters; ++i) {
        // Moves parameters that do not start at 0 off their start value, voices for one, so that
        // ignoring the NaN would be noticed. Comparisons with NaN are false, so clamping by
        // comparison alone does not catch it.
        core->setPhysical(i, 0.0);
        core->setPhysical(i, kNaN);
        EXPECT_EQ(core->physicalValue(i), toPhysical(i, kParameters[i].startValue)) << kParameters[i].name;
    }
}

// A discrete value turned normalised and back gives itself, also through a float store.
TEST(Core, DiscreteValuesSurviveTheNormalisedRoundTrip)
{
    for (std::int32_t i : {kNumVoices, kWindow, kCoarse}) {
        const ParameterInfo& info = kParameters[i];
        for (double x = info.minimum; x <= info.maximum; x += info.step) {
            const float p = toNormalised(i, x);
            EXPECT_EQ(toPhysical(i, p), x) << info.name << " " << x;
        }
    }
    // Seven semitones are step 31 above -24, and the extra half aims at the middle of that step. A
    // plain 31 / 48 could come out slightly low as a float and be rounded down to 6.
    EXPECT_EQ(toNormalised(kCoarse, 7.0), static_cast<float>(31.5 / 48.0));
}

TEST(Core, ContinuousValuesComeBackWithinAFloatStep)
{
    for (std::int32_t i : {kGrainSize, kFine, kFeedback, kDryWet, kSpread}) {
        const ParameterInfo& info = kParameters[i];
        for (int k = 0; k <= 20; ++k) {
            const double x = info.minimum + (info.maximum - info.minimum) * k / 20.0;
            // The tolerance grows with the range, since the float error is made on the 0 to 1
            // scale: for grain size it is 299 × 1e-7, about 0.00003 ms.
            EXPECT_NEAR(toPhysical(i, toNormalised(i, x)), x, (info.maximum - info.minimum) * 1e-7) << info.name;
        }
    }
}

TEST(Core, StoredProgramsBecomeCurrentOnlyWhenSelected)
{
    auto core = std::make_unique<GrainShiftCore>();
    const float values[kNumParameters] = {0.6f, 0.5f, 0.1f, 0.7f, 0.25f, 0.8f, 0.5f, 0.0f};
    ASSERT_TRUE(core->storeProgram(3, values, "Saved somewhere long ago and far away"));
    // Storing fills the slot but leaves the selected program and its sound alone; coarse stays at
    // 0.5 although the stored value is 0.7.
    EXPECT_EQ(core->getProgram(), 0);
    EXPECT_EQ(core->getParameter(kCoarse), 0.5f);
    char name[GrainShiftProgram::kNameSize] = {};
    ASSERT_TRUE(core->getProgramNameIndexed(3, name));
    // The long name is cut to 23 characters and still ends in a terminator.
    EXPECT_STREQ(name, "Saved somewhere long ag");
    ASSERT_TRUE(core->setProgram(3));
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        EXPECT_EQ(core->getParameter(i), values[i]);
    EXPECT_EQ(core->getBank().getNumVoices(), 4);  // 2 × roundHalfUp(0.6 × 4)
}

TEST(Core, RefusesProgramsOutsideTheList)
{
    auto core = std::make_unique<GrainShiftCore>();
    const float values[kNumParameters] = {};
    // The first index past the list, whose valid entries are 0 to 7.
    EXPECT_FALSE(core->storeProgram(8, values, "x"));
    EXPECT_FALSE(core->storeProgram(-1, values, "x"));
    EXPECT_FALSE(core->storeProgram(0, nullptr, "x"));
    EXPECT_FALSE(core->setProgram(8));
    EXPECT_FALSE(core->setProgram(-1));
    // The refused selections must leave the current program as it was.
    EXPECT_EQ(core->getProgram(), 0);
}

TEST(Core, ProcessesNothingForNullChannelsOrNoFrames)
{
    auto core = std::make_unique<GrainShiftCore>();
    float in[4] = {1, 1, 1, 1};
    // Filled with a value the input does not contain, so that a single written sample, even a
    // silent one, would show.
    float out[4] = {7, 7, 7, 7};
    core->process(in, nullptr, out, out, 4, GrainShiftCore::Output::replace);
    core->process(in, in, out, out, 0, GrainShiftCore::Output::replace);
    core->process(in, in, out, out, -5, GrainShiftCore::Output::replace);
    for (float v : out)
        EXPECT_EQ(v, 7.0f);
}

}  // namespace
