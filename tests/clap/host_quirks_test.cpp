// What Qtractor 0.9.31 does that the plug-in must survive: a type probe with a host that
// offers nothing, a session's state loaded while active, the session's values then dropped
// by an empty flush on the audio thread before start_processing (so the state alone must
// give everything back), parameter events with note and port 0, 0-frame calls from its main
// thread (the same buffer in and out) while the audio thread processes, and deactivate while
// still processing, then destroy.
#include "clap_fixture.h"

#include "effect/parameters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace clap_test {
namespace {

std::vector<std::uint8_t> sessionState()
{
    Instance before;
    InputEvents events;
    events.addValue(0, kNumVoices, 4.0);
    events.addValue(0, kCoarse, 7.0);
    events.addValue(0, kGrainSize, 60.0);
    events.addValue(0, kDryWet, 80.0);
    before.flush(&events);
    return before.save();
}

// Blocks of 1024 on a thread of their own, as JACK's.
Stereo renderOnAudioThread(Instance& instance, const Stereo& input, bool flushFirst)
{
    Stereo output = input;
    std::thread audio([&] {
        if (flushFirst)
            instance.flush();  // empty: Qtractor cleared its queue first
        ASSERT_TRUE(instance.start());
        for (std::size_t at = 0; at < input.frames(); at += 1024) {
            const float* in[2] = {input.left.data() + at, input.right.data() + at};
            float* out[2] = {output.left.data() + at, output.right.data() + at};
            instance.process(in, out, 1024);
        }
    });
    audio.join();
    return output;
}

TEST(ClapHostQuirks, SessionStateLoadedWhileActiveGivesEverythingBack)
{
    const std::vector<std::uint8_t> state = sessionState();
    const Stereo input = testSignal(8192);

    {  // the type probe: nothing offered, nothing activated
        Instance probe(HostOffers::nothing());
        EXPECT_EQ(probe.params().count(probe.plugin()), 9u);
    }
    Instance session;
    ASSERT_TRUE(session.activate(48000.0, 2048));
    ASSERT_TRUE(session.load(state));
    EXPECT_EQ(session.host().rescans, std::vector<std::uint32_t>{CLAP_PARAM_RESCAN_VALUES});
    EXPECT_EQ(session.value(kCoarse), 7.0);
    EXPECT_EQ(session.value(kNumVoices), 4.0);
    const Stereo heard = renderOnAudioThread(session, input, true);

    Instance usual;  // the state loaded while inactive, as other hosts do
    ASSERT_TRUE(usual.load(state));
    ASSERT_TRUE(usual.activate(48000.0, 2048));
    EXPECT_EQ(firstDifference(heard, renderOnAudioThread(usual, input, false)), -1);
    EXPECT_EQ(session.save(), state) << "saved again as loaded";
}

TEST(ClapHostQuirks, ValuesWithNoteAndPortZeroApply)
{
    Instance instance;
    clap_event_param_value event{};
    event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    event.param_id = kFine;
    event.note_id = 0;
    event.port_index = 0;
    event.channel = -1;
    event.key = -1;
    event.value = -42.0;
    InputEvents events;
    events.addRaw(&event, sizeof event);
    instance.flush(&events);
    EXPECT_NEAR(instance.value(kFine), -42.0, 1e-5);
}

// The latency probe: frames 0, one buffer as input and output, from the main thread while
// the audio thread goes on. Its events apply; its buffer is left alone.
TEST(ClapHostQuirks, ZeroFrameCallsFromTheMainThreadBesideTheAudioThread)
{
    Instance instance;
    ASSERT_TRUE(instance.activate(48000.0, 1024));
    ASSERT_TRUE(instance.start());
    std::atomic<bool> done{false};
    std::thread audio([&] {
        const Stereo input = testSignal(1024);
        Stereo output = input;
        const float* in[2] = {input.left.data(), input.right.data()};
        float* out[2] = {output.left.data(), output.right.data()};
        while (!done.load())
            instance.process(in, out, 1024);
    });
    float probe[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    float* same[2] = {probe, probe + 2};
    for (int i = 0; i < 200; ++i) {
        InputEvents events;
        events.addValue(0, kDryWet, i % 100);
        EXPECT_EQ(instance.process(same, same, 0, &events), CLAP_PROCESS_CONTINUE);
    }
    done.store(true);
    audio.join();
    EXPECT_NEAR(instance.value(kDryWet), 99.0, 1e-5);
    EXPECT_EQ(probe[0], 0.25f);
    EXPECT_EQ(probe[3], 1.0f);
}

TEST(ClapHostQuirks, DeactivateWhileProcessingThenDestroyOrActivateAgain)
{
    for (bool reactivate : {false, true}) {
        auto instance = std::make_unique<Instance>();
        ASSERT_TRUE(instance->activate(48000.0, 1024));
        ASSERT_TRUE(instance->start());
        const Stereo input = testSignal(1024);
        Stereo output = input;
        const float* in[2] = {input.left.data(), input.right.data()};
        float* out[2] = {output.left.data(), output.right.data()};
        instance->process(in, out, 1024);
        instance->deactivate();  // no stop_processing
        if (reactivate) {
            ASSERT_TRUE(instance->activate(44100.0, 512));
            ASSERT_TRUE(instance->start());
            EXPECT_EQ(instance->process(in, out, 512), CLAP_PROCESS_CONTINUE);
        }
        instance.reset();
    }
}

// The host's thread check and log only ever report: a state loaded on a thread the host does
// not call main still loads (Qtractor's export thread counts as main, its probe does not), and
// a refused state says why.
TEST(ClapHostQuirks, ThreadCheckAndLogOnlyReport)
{
    Instance source;
    const std::vector<std::uint8_t> state = source.save();
    Instance instance;
    TestHost::inAudioThread = true;
    const bool loaded = instance.load(state);
    TestHost::inAudioThread = false;
    EXPECT_TRUE(loaded);
    ASSERT_EQ(instance.host().logged.size(), 1u);
    EXPECT_EQ(instance.host().logged[0], "5 state.load called off the main thread");
    EXPECT_FALSE(instance.load({}));
    ASSERT_EQ(instance.host().logged.size(), 2u);
    EXPECT_EQ(instance.host().logged[1].substr(0, 2), "2 ") << "a warning: " << instance.host().logged[1];

    Instance silent(HostOffers{.log = false, .threadCheck = false});
    EXPECT_FALSE(silent.load({}));  // no log offered: nothing to say it with
    EXPECT_TRUE(silent.host().logged.empty());
}

TEST(ClapHostQuirks, ActivationRefusesRatesThatAreNone)
{
    for (double rate : {0.0, -44100.0, std::nan(""), double{INFINITY}}) {
        Instance instance;
        EXPECT_FALSE(instance.activate(rate)) << rate;
    }
    Instance odd;
    EXPECT_TRUE(odd.activate(1000.5, 1));
}

}  // namespace
}  // namespace clap_test
