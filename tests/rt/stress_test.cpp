// processReplacing on one thread for a few seconds while another thread changes parameters
// and programs at random. Also built with ThreadSanitizer (tools/test-extra.d/tsan.sh), where
// any race fails the run. VELTRANA_STORM_SECONDS sets the length.
#include "storm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using rt::HostChange;

std::unique_ptr<GrainShiftEffect> newEffect() { return std::make_unique<GrainShiftEffect>(rt::stormHost); }

TEST(ParameterStorm, NoChangeIsLostOrReorderedAndTheAudioStaysBounded)
{
    auto stormed = newEffect();
    AEffect* e = stormed->getAeffect();
    std::vector<HostChange> log;
    log.reserve(1 << 20);
    std::atomic<bool> stopStorm{false};
    std::atomic<bool> stopAudio{false};
    rt::AudioReport audio;
    std::int64_t changes = 0;
    auto nothing = [](bool) {};
    std::thread audioThread([&] { audio = rt::runAudio(e, stopAudio, 1, nothing); });
    std::thread stormThread([&] { changes = rt::runStorm(e, stopStorm, 2, &log, nothing); });
    std::this_thread::sleep_for(std::chrono::duration<double>(rt::stormSeconds(2.0)));
    stopStorm.store(true, std::memory_order_release);
    stormThread.join();
    // A few more blocks with the storm over, so that the audio side has taken the last change.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stopAudio.store(true, std::memory_order_release);
    audioThread.join();

    EXPECT_GT(changes, 100);
    EXPECT_GT(audio.blocks, 100);
    EXPECT_EQ(audio.badSamples, 0) << "of " << audio.frames << " frames";

    auto calm = newEffect();
    AEffect* c = calm->getAeffect();
    for (const HostChange& change : log)
        rt::replay(c, change);

    EXPECT_EQ(e->dispatcher(e, effGetProgram, 0, 0, nullptr, 0.0f), c->dispatcher(c, effGetProgram, 0, 0, nullptr, 0.0f));
    for (VstInt32 i = 0; i < kNumParameters; ++i) {
        EXPECT_EQ(e->getParameter(e, i), c->getParameter(c, i)) << i;
        char a[64] = {}, b[64] = {};
        e->dispatcher(e, effGetParamDisplay, i, 0, a, 0.0f);
        c->dispatcher(c, effGetParamDisplay, i, 0, b, 0.0f);
        EXPECT_STREQ(a, b) << i;
        e->dispatcher(e, effGetParamLabel, i, 0, a, 0.0f);
        c->dispatcher(c, effGetParamLabel, i, 0, b, 0.0f);
        EXPECT_STREQ(a, b) << i;
    }
    for (int p = 0; p < kNumPrograms; ++p) {
        EXPECT_EQ(std::memcmp(stormed->getPrograms()[p].values, calm->getPrograms()[p].values,
                              sizeof(float) * kNumParameters),
                  0)
            << "program " << p;
        char a[64] = {}, b[64] = {};
        e->dispatcher(e, effGetProgramNameIndexed, p, 0, a, 0.0f);
        c->dispatcher(c, effGetProgramNameIndexed, p, 0, b, 0.0f);
        EXPECT_STREQ(a, b);
    }
    // Suspend clears what differs by timing (the audio history); the settings must not differ.
    const std::vector<float> x = rt::suspendedOutput(e, 60, 99);
    const std::vector<float> y = rt::suspendedOutput(c, 60, 99);
    ASSERT_EQ(x.size(), y.size());
    EXPECT_EQ(std::memcmp(x.data(), y.data(), x.size() * sizeof(float)), 0);
}

}  // namespace
