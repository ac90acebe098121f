// What a host does with saved state: Ardour, for one, keeps a VST 2 effect's eight normalised
// values and, on loading the session, gives them to a fresh effect in index order. The
// effect should then sound as it did when the values were read from it.
#include "effect/grain_shift_core.h"
#include "effect_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A program with no voices carries a grain size, window and feedback that reach no voice;
// the voices switched on afterwards take them, as a fresh effect given the same eight values
// in index order gives them to every voice.
TEST(StateRecall, ValuesReplayedInIndexOrderOnAFreshEffectSoundTheSame)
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

// Recall after knob changes.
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

// A session as a host plays it: a user's edits while the engine runs (silent blocks between
// them), a restart of processing before the export, a lead-in of silent blocks, then the
// input. Reloading it, the host sets the saved values on a fresh effect in index order, twice
// (around switching processing on), before the first block, then gives the same lead-in and
// input. Both must reach the same voice settings and the same output.
constexpr std::int32_t kHostBlock = 1024;

struct Edit {
    std::int32_t index;
    float value;
};

void silentBlocks(GrainShiftCore& core, int blocks)
{
    std::vector<float> l(kHostBlock), r(kHostBlock);
    for (int b = 0; b < blocks; ++b) {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        core.process(l.data(), r.data(), l.data(), r.data(), kHostBlock, GrainShiftCore::Output::replace);
    }
}

std::vector<float> renderInPlace(GrainShiftCore& core, int frames)
{
    test::Stereo io = test::signal(static_cast<std::size_t>(frames));
    for (int start = 0; start < frames; start += kHostBlock) {
        const int n = std::min(kHostBlock, frames - start);
        core.process(io.l.data() + start, io.r.data() + start, io.l.data() + start, io.r.data() + start, n,
                     GrainShiftCore::Output::replace);
    }
    std::vector<float> both(io.l);
    both.insert(both.end(), io.r.begin(), io.r.end());
    return both;
}

void expectSameVoices(GrainShiftCore& live, GrainShiftCore& reloaded, const char* name)
{
    const VoiceBank& a = live.getBank();
    const VoiceBank& b = reloaded.getBank();
    ASSERT_EQ(a.getNumVoices(), b.getNumVoices()) << name;
    for (std::int32_t v = 0; v < a.getNumVoices(); ++v) {
        EXPECT_EQ(a.voice(v).getGrainLength(), b.voice(v).getGrainLength()) << name << ", voice " << v;
        EXPECT_EQ(a.voice(v).getWindowType(), b.voice(v).getWindowType()) << name << ", voice " << v;
        EXPECT_EQ(a.voice(v).getFeedbackGain(), b.voice(v).getFeedbackGain()) << name << ", voice " << v;
        EXPECT_EQ(a.voice(v).getRatio(), b.voice(v).getRatio()) << name << ", voice " << v;
    }
}

TEST(StateRecall, ASessionReloadedInIndexOrderSoundsAsItsLiveEdits)
{
    const struct {
        const char* name;
        std::int32_t program;     // chosen before the edits, or -1
        std::vector<Edit> edits;  // in the order the user made them
    } sessions[] = {
        {"grain size, window and feedback, then more voices", -1,
         {{kGrainSize, 0.4983f}, {kWindow, 0.12f}, {kFeedback, 0.7f}, {kNumVoices, 1.0f}, {kCoarse, 0.6458f}}},
        {"grain size, voices up, window, voices down and up again", -1,
         {{kGrainSize, 0.25f}, {kNumVoices, 0.6f}, {kWindow, 0.12f}, {kNumVoices, 0.2f}, {kFeedback, 0.3f},
          {kNumVoices, 1.0f}, {kFine, 0.8f}}},
        {"a program without voices, then voices", 5,
         {{kCoarse, 0.7f}, {kNumVoices, 0.5f}, {kGrainSize, 0.9f}}},
    };
    constexpr int kLeadIn = 100;  // silent blocks before the input, as a host runs while loading
    for (const auto& session : sessions) {
        auto live = std::make_unique<GrainShiftCore>();
        if (session.program >= 0)
            live->setProgram(session.program);
        for (const Edit& e : session.edits) {
            live->setParameter(e.index, e.value);
            silentBlocks(*live, 3);
        }
        live->suspend();
        silentBlocks(*live, kLeadIn);

        auto reloaded = std::make_unique<GrainShiftCore>();
        for (int pass = 0; pass < 2; ++pass) {
            restoreInto(*reloaded, *live);
            if (pass == 0)
                reloaded->suspend();
        }
        silentBlocks(*reloaded, kLeadIn);

        expectSameVoices(*live, *reloaded, session.name);
        const std::vector<float> a = renderInPlace(*live, 20000);
        const std::vector<float> b = renderInPlace(*reloaded, 20000);
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << session.name;
    }
}

}  // namespace
