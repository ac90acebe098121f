// The sound through the binary interface: the same as the VST 2 plug-in's for the same
// normalised values (given as the plain values they map to), whatever the block size or in
// place; a value from the frame the host gives it; the bypass.
#include "clap_fixture.h"

#include "effect/parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace clap_test {
namespace {

TEST(ClapRender, EqualsTheVst2RenderBitForBit)
{
    const Stereo input = testSignal(12000);
    const struct {
        const char* name;
        Settings settings;
    } cases[] = {
        {"start values", {}},
        {"voices", {{kNumVoices, 0.5f}}},
        {"cluster", {{kNumVoices, 1.0f}, {kCoarse, 0.8f}, {kFine, 0.3f}, {kFeedback, 0.8f}, {kSpread, 0.2f}}},
        {"cos^2 long grains", {{kWindow, 0.111111112f}, {kGrainSize, 0.9f}, {kCoarse, 0.2f}}},
        {"half wet", {{kNumVoices, 0.75f}, {kCoarse, 0.35f}, {kDryWet, 0.3f}}},
    };
    for (const auto& c : cases) {
        const Stereo vst2 = renderVst2With(input, c.settings);
        for (int block : {1, 7, 4096}) {
            for (bool inPlace : {false, true}) {
                const Stereo clap = renderClapWith(input, c.settings, block, inPlace);
                EXPECT_EQ(firstDifference(vst2, clap), -1)
                    << c.name << ", blocks of " << block << (inPlace ? ", in place" : "");
            }
        }
        EXPECT_NE(firstDifference(vst2, input), -1) << c.name << ": the effect did nothing";
    }
}

// A value at frame k of the rendering leaves the frames before k as they were and changes
// the output from frame k on: at a block's start, inside one, at its last frame.
TEST(ClapRender, ValuesTakeEffectAtTheirFrame)
{
    const Stereo input = testSignal(4096);
    Instance plainInstance;
    const Stereo plain = renderClap(plainInstance, input, 512);
    const struct {
        clap_id id;
        double value;
        std::int64_t frame;
    } cases[] = {{kDryWet, 0.0, 1024}, {kDryWet, 30.0, 1124}, {kSpread, 0.0, 2047}, {kDryWet, 50.0, 700},
                 {kDryWet, 10.0, 0}};
    for (const auto& c : cases) {
        for (int block : {512, 7}) {
            Instance instance;
            const Stereo changed = renderClap(instance, input, block, {{c.frame, c.id, c.value}});
            EXPECT_EQ(firstDifference(plain, changed), c.frame)
                << "ID " << c.id << " at frame " << c.frame << ", blocks of " << block;
        }
    }
}

// Several values in one block: each stretch sounds with its own value throughout.
TEST(ClapRender, SeveralValuesInOneBlockSplitIt)
{
    const Stereo input = testSignal(1024);
    Instance instance;
    const Stereo stepped = renderClap(instance, input, 1024, {{0, kDryWet, 0.0}, {300, kDryWet, 100.0}, {600, kDryWet, 0.0}});
    for (std::size_t i = 0; i < 300; ++i)
        ASSERT_EQ(stepped.left[i], input.left[i]) << i;
    EXPECT_NE(stepped.left[400], input.left[400]);
    for (std::size_t i = 600; i < 1024; ++i)
        ASSERT_EQ(stepped.left[i], input.left[i]) << i;
}

// Events at or past the block's end (a host's rounding) apply after its audio; the next block
// has them.
TEST(ClapRender, EventsPastTheBlockApplyAfterIt)
{
    Instance instance;
    ASSERT_TRUE(instance.activate());
    ASSERT_TRUE(instance.start());
    const Stereo input = testSignal(128);
    Stereo output = input;
    const float* in[2] = {input.left.data(), input.right.data()};
    float* out[2] = {output.left.data(), output.right.data()};
    InputEvents events;
    events.addValue(64, kDryWet, 0.0);
    events.addValue(500, kGrainSize, 200.0);
    EXPECT_EQ(instance.process(in, out, 64, &events), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(instance.value(kDryWet), 0.0);
    EXPECT_NEAR(instance.value(kGrainSize), 200.0, 1e-5);
    const float* in2[2] = {input.left.data() + 64, input.right.data() + 64};
    float* out2[2] = {output.left.data() + 64, output.right.data() + 64};
    instance.process(in2, out2, 64);
    for (std::size_t i = 64; i < 128; ++i)
        ASSERT_EQ(output.left[i], input.left[i]) << "dry from the next block on, " << i;
}

// The bypass fades to the input within 5 ms and is then exactly the input; back off, the
// effect returns.
TEST(ClapRender, BypassFadesToTheInputAndBack)
{
    const Stereo input = testSignal(20000);
    Instance instance;
    const Stereo out = renderClap(instance, input, 256, {{1000, kNumParameters, 1.0}, {12000, kNumParameters, 0.0}});
    Instance plainInstance;
    const Stereo plain = renderClap(plainInstance, input, 256);
    EXPECT_EQ(firstDifference(plain, out), 1000);
    for (std::size_t i = 1000 + 221; i < 12000; ++i)
        ASSERT_EQ(out.left[i], input.left[i]) << i;
    EXPECT_NE(out.left[15000], input.left[15000]);
}

// Outputs filled with NaN beforehand (as clap-validator fills them): every frame of the block
// written with a finite sample, none after it, whatever the block size, bypassed or not.
TEST(ClapRender, WritesEveryOutputFrameAndNoneBeyond)
{
    const Stereo input = testSignal(4096 + 16);
    for (bool bypassed : {false, true}) {
        for (std::uint32_t frames : {1u, 17u, 4096u}) {
            Instance instance;
            InputEvents settings;
            settings.addValue(0, kNumVoices, 8.0);
            settings.addValue(0, kFeedback, 90.0);
            settings.addValue(0, kNumParameters, bypassed ? 1.0 : 0.0);
            instance.flush(&settings);
            ASSERT_TRUE(instance.activate(96000.0, 4096));
            ASSERT_TRUE(instance.start());
            std::vector<float> l(frames + 16, std::nanf("")), r(frames + 16, std::nanf(""));
            const float* in[2] = {input.left.data(), input.right.data()};
            float* out[2] = {l.data(), r.data()};
            for (int block = 0; block < 3; ++block) {
                std::fill(l.begin(), l.end(), std::nanf(""));
                std::fill(r.begin(), r.end(), std::nanf(""));
                ASSERT_EQ(instance.process(in, out, frames), CLAP_PROCESS_CONTINUE);
                for (std::uint32_t i = 0; i < frames; ++i)
                    ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << frames << " frames, at " << i;
                for (std::uint32_t i = frames; i < frames + 16; ++i)
                    ASSERT_TRUE(std::isnan(l[i]) && std::isnan(r[i])) << "written past the block at " << i;
            }
        }
    }
}

// reset forgets what the voices played (values stay): the next blocks sound as a fresh
// instance's with those values.
TEST(ClapRender, ResetForgetsTheSoundKeepsTheValues)
{
    const Stereo input = testSignal(4096);
    const std::vector<TimedValue> values = {{0, kNumVoices, 6.0}, {0, kCoarse, 5.0}, {0, kFeedback, 60.0}};
    Instance fresh;
    const Stereo expected = renderClap(fresh, input, 256, values);

    Instance used;
    InputEvents settings;
    for (const TimedValue& v : values)
        settings.addValue(0, v.id, v.value);
    used.flush(&settings);
    ASSERT_TRUE(used.activate(44100.0, 256));
    ASSERT_TRUE(used.start());
    const Stereo before = testSignal(3000);
    Stereo scratch = before;
    for (std::size_t at = 0; at + 256 <= before.frames(); at += 256) {
        const float* in[2] = {before.left.data() + at, before.right.data() + at};
        float* out[2] = {scratch.left.data() + at, scratch.right.data() + at};
        used.process(in, out, 256);
    }
    used.plugin()->reset(used.plugin());  // active and processing, as hosts call it
    Stereo after = input;
    for (std::size_t at = 0; at < input.frames(); at += 256) {
        const float* in[2] = {input.left.data() + at, input.right.data() + at};
        float* out[2] = {after.left.data() + at, after.right.data() + at};
        used.process(in, out, 256);
    }
    EXPECT_EQ(firstDifference(after, expected), -1);
}

// Rates from 1 kHz to 768 kHz, as clap-validator activates with: finite sound at each.
TEST(ClapRender, EveryRateAHostMayUse)
{
    const Stereo input = testSignal(2048);
    for (double rate : {1000.0, 22050.0, 44100.5, 192000.0, 768000.0}) {
        Instance instance;
        InputEvents settings;
        settings.addValue(0, kNumVoices, 8.0);
        settings.addValue(0, kGrainSize, 300.0);
        instance.flush(&settings);
        ASSERT_TRUE(instance.activate(rate, 512)) << rate;
        ASSERT_TRUE(instance.start());
        Stereo output = input;
        for (std::size_t at = 0; at < input.frames(); at += 512) {
            const float* in[2] = {input.left.data() + at, input.right.data() + at};
            float* out[2] = {output.left.data() + at, output.right.data() + at};
            ASSERT_EQ(instance.process(in, out, 512), CLAP_PROCESS_CONTINUE) << rate;
        }
        for (std::size_t i = 0; i < output.frames(); ++i)
            ASSERT_TRUE(std::isfinite(output.left[i]) && std::isfinite(output.right[i])) << rate << " at " << i;
        EXPECT_NE(firstDifference(output, input), -1) << rate;
    }
}

// Blocks that cannot be processed are said to be so, not passed off as sound.
TEST(ClapRender, UnusableBuffersAreAnError)
{
    Instance instance;
    ASSERT_TRUE(instance.activate());
    ASSERT_TRUE(instance.start());
    std::vector<float> l(16), r(16);
    const float* in[2] = {l.data(), r.data()};
    float* noRight[2] = {l.data(), nullptr};
    EXPECT_EQ(instance.process(in, noRight, 16), CLAP_PROCESS_ERROR);
    // Without input buffers the effect plays silence.
    const float* noInput[2] = {nullptr, nullptr};
    std::vector<float> ol(16, 1.0f), orr(16, 1.0f);
    float* out[2] = {ol.data(), orr.data()};
    EXPECT_EQ(instance.process(noInput, out, 16), CLAP_PROCESS_CONTINUE);
    for (float s : ol)
        EXPECT_EQ(s, 0.0f);
}

}  // namespace
}  // namespace clap_test
