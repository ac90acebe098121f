// Counts heap allocations while the module processes through the binary interface (the
// module's own statically linked runtime allocates through the process's malloc, which this
// test replaces): none, with values of every parameter and bypass switches inside blocks,
// 0-frame calls and flushes while active. Sanitizer builds bring allocators of their own:
// skipped there.
#include "clap_fixture.h"

#include "../support/allocation_counter.h"

#include "effect/parameters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace clap_test {
namespace {

TEST(ClapRealtime, ProcessAllocatesNothing)
{
    if (!test::kCountsAllocations)
        GTEST_SKIP() << "sanitizer allocators";
    Instance instance;
    ASSERT_TRUE(instance.activate(44100.0, 512));
    ASSERT_TRUE(instance.start());
    const Stereo input = testSignal(512);
    Stereo output = input;
    const float* in[2] = {input.left.data(), input.right.data()};
    float* out[2] = {output.left.data(), output.right.data()};
    // The host's lists are built before counting starts; only the plug-in's calls are watched.
    std::vector<InputEvents> blocks(4);
    for (int block = 0; block < 4; ++block) {
        for (clap_id id = 0; id <= kNumParameters; ++id) {
            clap_param_info info{};
            instance.params().get_info(instance.plugin(), id, &info);
            for (int point = 0; point < 3; ++point) {
                const double p = std::fmod(0.23 * (id + 1) + 0.31 * point + 0.17 * block, 1.0);
                blocks[block].addValue(100 * point + 7 * id, id, info.min_value + p * (info.max_value - info.min_value));
            }
        }
    }
    OutputEvents outEvents;
    outEvents.events.reserve(64);
    instance.process(in, out, 512);  // the first block's one-time work done
    test::allocations.store(0);
    test::counting.store(true);
    for (int round = 0; round < 8; ++round) {
        for (const InputEvents& events : blocks) {
            instance.process(in, out, 512, &events, &outEvents);
            instance.process(in, out, 0, &events, &outEvents);
        }
        instance.flush(&blocks[round % 4], &outEvents);
    }
    test::counting.store(false);
    EXPECT_EQ(test::allocations.load(), 0);
}

}  // namespace
}  // namespace clap_test
