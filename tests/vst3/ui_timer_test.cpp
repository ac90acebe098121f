// What the plug-in has to tell its host reaches it from the plug-in's UI timer on the host's
// run loop, never from inside the host's own call: a program selected through the controller
// or in process() makes one restartComponent(kParamValuesChanged) at the next tick, so the
// host shows the program's values without the deadlock a call from inside would cause.
#include "test_run_loop.h"

#include "effect/parameters.h"

#include <gtest/gtest.h>

namespace vst3_test {
namespace {

class RunLoopHandler final : public TestRunLoop<IComponentHandler> {
public:
    using TestRunLoop::TestRunLoop;
    tresult VST3_CALL beginEdit(ParamID) override { return kResultOk; }
    tresult VST3_CALL performEdit(ParamID, ParamValue) override { return kResultOk; }
    tresult VST3_CALL endEdit(ParamID) override { return kResultOk; }
    tresult VST3_CALL restartComponent(int32 flags) override
    {
        restarts.push_back(flags);
        return kResultOk;
    }
    std::vector<int32> restarts;
};

TEST(Vst3UiTimer, ProgramChangesReachTheHostFromTheTimerOnly)
{
    for (bool holding : {false, true}) {
        auto instance = makeInstance();
        RunLoopHandler handler(holding);
        ASSERT_EQ(instance->controller()->setComponentHandler(&handler), kResultOk);
        EXPECT_EQ(handler.registrations(), 1u) << "a timer on the handler's run loop";

        ASSERT_EQ(instance->controller()->setParamNormalized(kNumParameters + 1, 1.0 / 7.0), kResultOk);
        EXPECT_TRUE(handler.restarts.empty()) << "nothing from inside the host's call";
        handler.run(120);
        EXPECT_EQ(handler.restarts, std::vector<int32>{kParamValuesChanged});
        handler.run(120);
        EXPECT_EQ(handler.restarts.size(), 1u) << "told once";

        const Stereo input = testSignal(512);
        renderVst3(*instance, input, 512, {{0, kNumParameters + 1, 3.0 / 7.0}});
        EXPECT_EQ(handler.restarts.size(), 1u);
        handler.run(120);
        EXPECT_EQ(handler.restarts.size(), 2u);

        // Ordinary parameter changes need no restart.
        instance->controller()->setParamNormalized(kCoarse, 0.7);
        handler.run(120);
        EXPECT_EQ(handler.restarts.size(), 2u);

        ASSERT_EQ(instance->controller()->setComponentHandler(nullptr), kResultOk);
        EXPECT_EQ(handler.registrations(), 0u) << "the timer goes with the handler";
    }
}

}  // namespace
}  // namespace vst3_test
