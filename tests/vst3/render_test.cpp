// The sound through the binary interface: the same as the VST 2 plug-in's for the same
// normalised values, whatever the block size or in place; parameter changes from the frame
// the host gives them; changes in a call without audio.
#include "vst3_fixture.h"

#include "effect/parameters.h"

#include <gtest/gtest.h>

#include <limits>

namespace vst3_test {
namespace {

constexpr std::size_t kFrames = 44100;
using Settings = std::vector<std::pair<int, float>>;

TEST(Vst3Render, EqualsTheVst2RenderBitForBit)
{
    const Stereo input = testSignal(kFrames);
    const struct {
        const char* name;
        Settings settings;
        int program;
    } cases[] = {
        {"start values", {}, -1},
        {"program 1 then voices", {{kNumVoices, 0.5f}}, 1},
        {"cluster", {{kNumVoices, 1.0f}, {kCoarse, 0.8f}, {kFine, 0.3f}, {kFeedback, 0.8f}, {kSpread, 0.2f}}, -1},
        {"cos^2 long grains", {{kWindow, 0.111111112f}, {kGrainSize, 0.9f}, {kCoarse, 0.2f}}, -1},
        {"half wet", {{kNumVoices, 0.75f}, {kCoarse, 0.35f}, {kDryWet, 0.3f}}, -1},
    };
    for (const auto& c : cases) {
        const Stereo vst2 = renderVst2With(input, c.settings, 512, c.program);
        for (int block : {512, 64, 1000}) {
            const Stereo vst3 = renderVst3With(input, c.settings, block, c.program);
            EXPECT_EQ(firstDifference(vst2, vst3), -1) << c.name << ", blocks of " << block;
        }
        EXPECT_NE(firstDifference(vst2, input), -1) << c.name << ": the effect did nothing";
    }
}

TEST(Vst3Render, InPlaceBuffersGiveTheSameSound)
{
    const Stereo input = testSignal(8192);
    auto separate = makeInstance();
    auto inPlace = makeInstance();
    const std::vector<TimedChange> changes = {{0, kCoarse, 0.8}, {3000, kNumVoices, 1.0}};
    EXPECT_EQ(firstDifference(renderVst3(*separate, input, 256, changes), renderVst3(*inPlace, input, 256, changes, true)),
              -1);
}

// A change at offset k of a block leaves frames before k as they were and changes the
// output from frame k, for changes at the block's start, middle and last frame.
TEST(Vst3Render, ChangesTakeEffectAtTheirSampleOffset)
{
    const Stereo input = testSignal(4096);
    auto plainInstance = makeInstance();
    const Stereo plain = renderVst3(*plainInstance, input, 512);
    struct Case {
        ParamID id;
        double value;
        std::int64_t frame;
    };
    for (const Case c : {Case{kDryWet, 0.0, 1024 + 100}, Case{kDryWet, 0.3, 1536}, Case{kSpread, 0.0, 2047},
                         Case{kDryWet, 0.5, 700}}) {
        auto instance = makeInstance();
        const Stereo changed = renderVst3(*instance, input, 512, {{c.frame, c.id, c.value}});
        EXPECT_EQ(firstDifference(plain, changed), c.frame) << "change of " << c.id << " at frame " << c.frame;
    }
}

// Several points in one block: each stretch sounds as a render with that value throughout.
TEST(Vst3Render, SeveralPointsInOneBlockSplitIt)
{
    const Stereo input = testSignal(1024);
    auto instance = makeInstance();
    const Stereo stepped = renderVst3(*instance, input, 1024, {{0, kDryWet, 0.0}, {300, kDryWet, 1.0}, {600, kDryWet, 0.0}});
    for (std::size_t i = 0; i < 300; ++i)
        ASSERT_EQ(stepped.left[i], input.left[i]) << i;
    EXPECT_NE(stepped.left[400], input.left[400]);
    for (std::size_t i = 600; i < 1024; ++i)
        ASSERT_EQ(stepped.left[i], input.left[i]) << i;
}

// A flush (no audio) applies its changes: the next block sounds as if they came with it.
TEST(Vst3Render, CallWithoutAudioStillAppliesItsChanges)
{
    const Stereo input = testSignal(2048);
    auto flushed = makeInstance();
    flushed->setup(44100.0, 512);
    flushed->start();
    ParameterChanges changes;
    changes.add(kCoarse, 0, 0.8);
    changes.add(kNumVoices, 0, 1.0);
    ASSERT_EQ(flushed->process(nullptr, nullptr, 0, &changes), kResultOk);
    flushed->stop();
    const Stereo afterFlush = renderVst3(*flushed, input, 512);
    auto direct = makeInstance();
    const Stereo withBlock = renderVst3(*direct, input, 512, {{0, kCoarse, 0.8}, {0, kNumVoices, 1.0}});
    EXPECT_EQ(firstDifference(afterFlush, withBlock), -1);
    EXPECT_NEAR(flushed->controller()->getParamNormalized(kCoarse), 0.8, 1e-12);
}

// Audio in 64-bit samples, which setupProcessing refused, is refused too: the call fails,
// the outputs stay as they were and its changes are not applied; a flush of no audio in any
// sample size still applies its changes.
TEST(Vst3Render, AudioInARefusedSampleSizeFailsAndChangesNothing)
{
    auto instance = makeInstance();
    instance->setup(44100.0, 512);
    ProcessSetup setup64{kRealtime, kSample64, 512, 44100.0};
    instance->stop();
    EXPECT_NE(instance->processor()->setupProcessing(&setup64), kResultOk);
    instance->start();
    double left[64], right[64], outLeft[64], outRight[64];
    for (int i = 0; i < 64; ++i) {
        left[i] = right[i] = 0.25;
        outLeft[i] = outRight[i] = 7.0;
    }
    double* ins[2] = {left, right};
    double* outs[2] = {outLeft, outRight};
    AudioBusBuffers in{};
    in.numChannels = 2;
    in.channelBuffers64 = ins;
    AudioBusBuffers out{};
    out.numChannels = 2;
    out.channelBuffers64 = outs;
    ParameterChanges changes;
    changes.add(kCoarse, 0, 0.9);
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample64;
    data.numSamples = 64;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;
    data.inputParameterChanges = &changes;
    const tresult result = instance->processor()->process(&data);
    EXPECT_TRUE(result == kResultFalse || result == kInvalidArgument) << result;
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(outLeft[i] == 7.0 && outRight[i] == 7.0) << i;
    EXPECT_EQ(instance->controller()->getParamNormalized(kCoarse), 0.5);

    ProcessData flush{};
    flush.symbolicSampleSize = kSample64;
    flush.inputParameterChanges = &changes;
    EXPECT_EQ(instance->processor()->process(&flush), kResultOk);
    EXPECT_EQ(instance->controller()->getParamNormalized(kCoarse), 0.9);
}

// A sample rate the voices cannot run at is refused, not taken and ignored.
TEST(Vst3Render, UnusableSampleRatesAreRefused)
{
    auto instance = makeInstance();
    for (const double rate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()}) {
        ProcessSetup setup{kRealtime, kSample32, 512, rate};
        EXPECT_EQ(instance->processor()->setupProcessing(&setup), kInvalidArgument) << rate;
    }
    ProcessSetup usable{kRealtime, kSample32, 512, 96000.0};
    EXPECT_EQ(instance->processor()->setupProcessing(&usable), kResultOk);
}

// A program change in process() shows the program's values to the host and plays them.
TEST(Vst3Render, ProgramChangeInProcessSelectsTheProgram)
{
    const Stereo input = testSignal(2048);
    auto instance = makeInstance();
    const Stereo out = renderVst3(*instance, input, 512, {{0, kNumParameters + 1, 1.0 / 7.0}});
    EXPECT_EQ(instance->controller()->getParamNormalized(kNumVoices), 0.0);
    // Program 1 of a fresh instance: no voices, all wet: silence.
    for (float s : out.left)
        ASSERT_EQ(s, 0.0f);
}

}  // namespace
}  // namespace vst3_test
