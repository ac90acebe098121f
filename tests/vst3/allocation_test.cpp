// Counts heap allocations while the module processes through the binary interface (the
// module's own statically linked runtime allocates through the process's malloc, which this
// test replaces): none, with parameter changes, bypass switches and a program change in the
// blocks. Sanitizer builds bring allocators of their own: skipped there.
#include "vst3_fixture.h"

#include "../support/allocation_counter.h"

#include "effect/parameters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vst3_test {
namespace {

// Every parameter, the bypass and the program selector changing at offsets inside blocks,
// one at a time and all together.
TEST(Vst3Realtime, ProcessAllocatesNothing)
{
    if (!test::kCountsAllocations)
        GTEST_SKIP() << "sanitizer allocators";
    auto instance = makeInstance();
    instance->setup(44100.0, 512);
    instance->start();
    const Stereo input = testSignal(512);
    Stereo output = input;
    const float* in[2] = {input.left.data(), input.right.data()};
    float* out[2] = {output.left.data(), output.right.data()};
    constexpr int kIds = kNumParameters + 2;
    // The host's lists are built before counting starts; only process() is watched.
    std::vector<ParameterChanges> alone(kIds);
    ParameterChanges together;
    for (int id = 0; id < kIds; ++id) {
        for (int point = 0; point < 4; ++point) {
            const double value = std::fmod(0.23 * (id + 1) + 0.31 * point, 1.0);
            alone[id].add(static_cast<ParamID>(id), 100 * point + id, value);
            together.add(static_cast<ParamID>(id), 120 * point + 3 * id, 1.0 - value);
        }
    }
    for (int id = 0; id < kIds; ++id) {
        test::allocations.store(0);
        test::counting.store(true);
        for (int round = 0; round < 4; ++round)
            instance->process(in, out, 512, &alone[id]);
        test::counting.store(false);
        EXPECT_EQ(test::allocations.load(), 0) << "changes of parameter " << id;
    }
    test::allocations.store(0);
    test::counting.store(true);
    for (int round = 0; round < 4; ++round)
        instance->process(in, out, 512, &together);
    instance->process(nullptr, nullptr, 0, &together);
    test::counting.store(false);
    EXPECT_EQ(test::allocations.load(), 0) << "changes of all parameters together";
    instance->stop();
}

}  // namespace
}  // namespace vst3_test
