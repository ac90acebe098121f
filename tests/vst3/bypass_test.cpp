// The bypass parameter: the input passes unchanged once switched on, the effect returns once
// switched off, each switch a short cross-fade without a click, and the switch survives the
// state.
#include "vst3_fixture.h"

#include "effect/parameters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vst3_test {
namespace {

constexpr ParamID kBypass = kNumParameters;
constexpr int kFadeFrames = 221;  // 5 ms at 44.1 kHz, rounded up

double largestStep(const std::vector<float>& s, std::size_t from, std::size_t to)
{
    double step = 0.0;
    for (std::size_t i = from + 1; i < to; ++i)
        step = std::max(step, std::fabs(static_cast<double>(s[i]) - s[i - 1]));
    return step;
}

TEST(Vst3Bypass, PassesTheInputAndSwitchesWithoutAClick)
{
    const Stereo input = testSignal(8192);
    // Two octaves up, fully wet: effect and input differ everywhere.
    const std::vector<TimedChange> setting = {{0, kCoarse, 1.0}, {0, kNumVoices, 0.25}};
    auto reference = makeInstance();
    const Stereo wet = renderVst3(*reference, input, 512, setting);

    auto instance = makeInstance();
    std::vector<TimedChange> changes = setting;
    changes.push_back({2000, kBypass, 1.0});
    changes.push_back({5000, kBypass, 0.0});
    const Stereo out = renderVst3(*instance, input, 512, changes);

    EXPECT_EQ(firstDifference(out, wet), 2000) << "the fade starts at the switch's frame";
    for (std::size_t i = 2000 + kFadeFrames; i < 5000; ++i)
        ASSERT_EQ(out.left[i], input.left[i]) << "bypassed at frame " << i;
    for (std::size_t i = 5000 + kFadeFrames; i < out.frames(); ++i)
        ASSERT_EQ(out.left[i], wet.left[i]) << "back to the effect at frame " << i;

    // A hard switch would jump by the gap between the two signals; the fade moves no faster
    // than either signal does on its own plus a fade step of that gap.
    double gap = 0.0;
    for (std::size_t i = 0; i < out.frames(); ++i)
        gap = std::max(gap, std::fabs(static_cast<double>(wet.left[i]) - input.left[i]));
    const double ownSteps = std::max(largestStep(wet.left, 0, wet.frames()), largestStep(input.left, 0, input.frames()));
    for (std::size_t at : {2000u, 5000u})
        EXPECT_LE(largestStep(out.left, at - 1, at + kFadeFrames + 1), ownSteps + 1.5 * gap / kFadeFrames)
            << "switch at " << at;
}

TEST(Vst3Bypass, SurvivesTheState)
{
    const Stereo input = testSignal(2048);
    auto original = makeInstance();
    renderVst3(*original, input, 512, {{0, kBypass, 1.0}});
    auto fresh = makeInstance();
    ASSERT_EQ(fresh->loadComponentState(original->saveComponentState()), kResultOk);
    EXPECT_EQ(fresh->controller()->getParamNormalized(kBypass), 1.0);
    EXPECT_EQ(renderVst3(*fresh, input, 512), input);
}

}  // namespace
}  // namespace vst3_test
