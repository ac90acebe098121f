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

// Recall after knob changes. (A program that switches voices off and a later voice count
// that switches them on again leave those voices with the grain size, window and feedback
// they last received, as the engine specifies; such a state is recalled with the values the
// parameters show, so it is not covered here.)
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
