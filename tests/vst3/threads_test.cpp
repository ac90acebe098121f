// The single object on two threads at once, as hosts drive it: the audio thread processing
// blocks full of changes (parameters, bypass, programs) while the UI thread sets and reads
// the host's view, saves and loads states and asks for texts. Every state saved meanwhile is
// whole and sound. Run under ThreadSanitizer too (tools/test-extra.d/tsan.sh).
#include "vst3_fixture.h"

#include "effect/parameters.h"
#include "effect/state_codec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace vst3_test {
namespace {

TEST(Vst3Threads, UiCallsBesideProcessing)
{
    auto instance = makeInstance();
    const std::vector<std::uint8_t> startState = instance->saveComponentState();
    instance->setup(44100.0, 256);
    instance->start();
    constexpr int kIds = kNumParameters + 2;
    std::vector<ParameterChanges> blocks(16);
    for (std::size_t b = 0; b < blocks.size(); ++b)
        for (int id = 0; id < kIds; ++id)
            if ((b + id) % 3 == 0)
                blocks[b].add(static_cast<ParamID>(id), static_cast<int32>((31 * b + 7 * id) % 256),
                              std::fmod(0.19 * (b + 1) + 0.11 * id, 1.0));
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        const Stereo input = testSignal(256);
        Stereo output = input;
        const float* in[2] = {input.left.data(), input.right.data()};
        float* out[2] = {output.left.data(), output.right.data()};
        for (std::size_t b = 0; !stop.load(); ++b)
            instance->process(in, out, 256, &blocks[b % blocks.size()]);
    });

    int badStates = 0, rounds = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < end) {
        const ParamID id = static_cast<ParamID>(rounds % kIds);
        instance->controller()->setParamNormalized(id, std::fmod(0.37 * rounds, 1.0));
        (void)instance->controller()->getParamNormalized(id);
        (void)instance->parameterText(id, 0.5);
        const std::vector<std::uint8_t> state = instance->saveComponentState();
        SavedState decoded;
        if (decodeState(state.data(), state.size(), decoded) != StateProblem::none)
            ++badStates;
        if (rounds % 5 == 0) {
            EXPECT_EQ(instance->loadComponentState(rounds % 10 == 0 ? startState : state), kResultOk);
        }
        ++rounds;
    }
    stop.store(true);
    audio.join();
    instance->stop();
    EXPECT_EQ(badStates, 0);
    EXPECT_GT(rounds, 10);
}

}  // namespace
}  // namespace vst3_test
