// What a host does with saved state: Ardour, for one, keeps a VST 2 effect's eight normalised
// values and, on loading the session, gives them to a fresh effect in index order. The
// effect should then sound as it did when the values were read from it.
#include "effect/grain_shift_core.h"
#include "effect_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

std::vector<float> render(GrainShiftCore& core, int frames)
{
    test::Stereo in = test::signal(static_cast<std::size_t>(frames));
    test::Stereo out(static_cast<std::size_t>(frames));
    core.process(in.l.data(), in.r.data(), out.l.data(), out.r.data(), frames, GrainShiftCore::Output::replace);
    std::vector<float> both(out.l);
    both.insert(both.end(), out.r.begin(), out.r.end());
    return both;
}

void restoreInto(GrainShiftCore& fresh, const GrainShiftCore& saved)
{
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        fresh.setParameter(i, saved.getParameter(i));
}

// Known to fail: programs 1 to 7 hold no voices, so the grain size they carry reaches no
// voice, and voices switched on afterwards keep the grain size of the effect's start (30.9 ms)
// while the parameter reads 15.95 ms. A fresh effect given the same eight values gives every
// voice 15.95 ms, so a reloaded session sounds different. Enable once a newly active voice
// takes the grain size, window and feedback the parameters hold.
TEST(StateRecall, DISABLED_ValuesReplayedInIndexOrderOnAFreshEffectSoundTheSame)
{
    auto original = std::make_unique<GrainShiftCore>();
    original->setProgram(3);
    original->setParameter(kNumVoices, 0.4f);
    original->setParameter(kCoarse, 0.7f);
    auto reloaded = std::make_unique<GrainShiftCore>();
    restoreInto(*reloaded, *original);
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        ASSERT_EQ(reloaded->getParameter(i), original->getParameter(i)) << "parameter " << i;
    const std::vector<float> a = render(*original, 6000);
    const std::vector<float> b = render(*reloaded, 6000);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
}

// The same recall where no program change switched voices off: this already holds.
TEST(StateRecall, ValuesReplayedInIndexOrderAfterKnobChangesSoundTheSame)
{
    auto original = std::make_unique<GrainShiftCore>();
    original->setParameter(kNumVoices, 0.6f);
    original->setParameter(kGrainSize, 0.123456789f);
    original->setParameter(kWindow, 0.12f);
    original->setParameter(kCoarse, 0.75f);
    original->setParameter(kFine, 0.6f);
    original->setParameter(kFeedback, 0.7f);
    original->setParameter(kDryWet, 0.8f);
    original->setParameter(kSpread, 0.3f);
    auto reloaded = std::make_unique<GrainShiftCore>();
    restoreInto(*reloaded, *original);
    const std::vector<float> a = render(*original, 6000);
    const std::vector<float> b = render(*reloaded, 6000);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
}

}  // namespace
