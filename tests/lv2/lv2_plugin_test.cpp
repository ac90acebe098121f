// The built bundle driven through liblilv as hosts drive it, beside the VST 2 effect.
#include "lv2_host.h"

#include "lv2/factory_presets.h"
#include "vst2/grain_shift_effect.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace test {
namespace {

// 12411 frames. Blocks of 4096, 1024, 512 or 256 leave a last block of 123 frames, so those
// renders end on a short run as well as full ones; blocks of 1 and 7 divide the length exactly.
constexpr std::uint32_t kFrames = 3 * 4096 + 123;

// The constructor gives both channels one length and the code here keeps it so. The comparison and
// the render loops take l.size() as the length of r too.
struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(std::size_t n, float fill = 0.0f) : l(n, fill), r(n, fill) {}
    bool operator==(const Stereo& o) const
    {
        // The length check comes first because memcmp reads l.size() floats from both sides.
        // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different, so a
        // match means bit-identical output.
        return l.size() == o.l.size() && std::memcmp(l.data(), o.l.data(), l.size() * sizeof(float)) == 0 &&
               std::memcmp(r.data(), o.r.data(), r.size() * sizeof(float)) == 0;
    }
};

// A repeatable input with no random source: a sine plus an integer remainder pattern that jumps
// from frame to frame. The channels use different frequencies and patterns, so swapped or merged
// channels change the result. Samples stay within 0.6 on the left and 0.5 on the right.
Stereo testSignal(std::size_t n)
{
    Stereo s(n);
    for (std::size_t i = 0; i < n; ++i) {
        // For i = 1 the remainder is 919, so the sample is 0.5 * sin(0.031) + 0.2 * 0.919 - 0.1,
        // about 0.0993. Subtracting 0.1 centres the 0 to 0.2 pattern around zero.
        s.l[i] = static_cast<float>(0.5 * std::sin(0.031 * static_cast<double>(i)) + 0.2 * ((i * 7919) % 1000) / 1000.0 - 0.1);
        s.r[i] = static_cast<float>(0.4 * std::sin(0.017 * static_cast<double>(i)) + 0.2 * ((i * 104729) % 997) / 997.0 - 0.1);
    }
    return s;
}

// Port values and the normalised values a VST 2 host sends for the same physical values.
struct Setting {
    const char* name;
    // Both arrays are indexed by parameter number: voices, grain size, window, coarse, fine,
    // feedback, dry/wet, spread. In the first setting, grain size 0.5 of the range 1 to 300 is 1 +
    // 0.5 * 299 = 150.5, and fine 0.5625 is 0.5625 * 200 - 100 = 12.5.
    std::array<float, kNumParameters> ports;
    std::array<float, kNumParameters> normalised;
};

// Coarse 7 is floor(0.65 * 48 - 24); Window 2 is round-half-up(9 / 9 + 1) from 1/9 as a float.
const Setting kSettings[] = {
    {"the issue's setting", {4.0f, 150.5f, 2.0f, 7.0f, 12.5f, 50.0f, 50.0f, 0.5f},
     {0.5f, 0.5f, 1.0f / 9.0f, 0.65f, 0.5625f, 0.75f, 0.5f, 0.5f}},
    {"eight voices down", {8.0f, 300.0f, 1.0f, -24.0f, -100.0f, -100.0f, 0.0f, 0.0f},
     {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {"six voices up", {6.0f, 1.0f, 2.0f, 24.0f, 100.0f, 100.0f, 100.0f, 1.0f},
     {0.75f, 0.0f, 1.0f / 9.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
};

// The signal through the LV2 instance in blocks of blockFrames, with ports set beforehand.
Stereo renderLv2(Lv2Instance& plugin, const Stereo& in, std::uint32_t blockFrames)
{
    // blockFrames must be above zero, or start would never advance. Nothing is reset here, so a
    // second call on the same instance carries on from the state the first one left; the
    // deactivate test depends on that.
    Stereo out(in.l.size());
    for (std::size_t start = 0; start < in.l.size(); start += blockFrames) {
        // With 12411 frames and blocks of 4096, start takes 0, 4096, 8192 and 12288, and the
        // minimum cuts the last run to 123 frames so that it ends with the vectors.
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(blockFrames, in.l.size() - start));
        plugin.connectAudio(&in.l[start], &in.r[start], &out.l[start], &out.r[start]);
        plugin.run(n);
    }
    return out;
}

// Cuts the signal exactly as renderLv2 does, so for one block size both plugins see the same
// frames in each call. Parameters and sample rate are the caller's to set beforehand.
Stereo renderVst2(GrainShiftEffect& effect, const Stereo& in, std::int32_t blockFrames)
{
    Stereo out(in.l.size());
    for (std::size_t start = 0; start < in.l.size(); start += blockFrames) {
        const auto n = static_cast<std::int32_t>(std::min<std::size_t>(blockFrames, in.l.size() - start));
        // processReplacing takes non-const pointers, hence the casts. The samples belong to a
        // const input that later renders read again, so the effect has to leave them untouched.
        float* inputs[2] = {const_cast<float*>(&in.l[start]), const_cast<float*>(&in.r[start])};
        float* outputs[2] = {&out.l[start], &out.r[start]};
        effect.processReplacing(inputs, outputs, n);
    }
    return out;
}

// Answers the version query with 2400, which stands for VST 2.4, and any other opcode with 0. It
// keeps no state, so one function can serve several effects at once.
VstIntPtr VST_CALL hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// googletest builds a new fixture for each test, so the lilv world and the input signal are not
// carried from one test to the next. Plugin instances are locals of the test bodies and are
// therefore destroyed before the world they were made from.
class Lv2PluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps googletest from running the test body, so the tests use
        // world.plugin without checking it again.
        ASSERT_NE(world.plugin, nullptr) << "Veltrana not found in " VELTRANA_LV2_BUNDLE_PATH;
        keepMapped(lilv_plugin_get_library_uri(world.plugin));
    }

    // The plugin comes back already activated; tests fill in its controls afterwards and the next
    // run picks them up. Tests that expect a refusal, or that want to connect ports after
    // activation by hand, build Lv2Instance themselves.
    std::unique_ptr<Lv2Instance> instance(double rate = 44100.0)
    {
        auto plugin = std::make_unique<Lv2Instance>(world, rate);
        EXPECT_NE(plugin->instance, nullptr);
        plugin->activate();
        return plugin;
    }

    Lv2World world;
    const Stereo in = testSignal(kFrames);
};

// Checks the bundle's data against literal values, apart from the display names, which come from
// kParameters. A deliberate change of a symbol, range or default in the bundle therefore has to be
// made here as well.
TEST_F(Lv2PluginTest, PortsCarryTheTablesSymbolsNamesRangesAndStartValues)
{
    ASSERT_EQ(lilv_plugin_get_num_ports(world.plugin), static_cast<std::uint32_t>(kNumLv2Ports));
    // lilv fills these by port index and puts NaN where the bundle gives no value. NaN equals
    // nothing, so a control port without a minimum, maximum or default fails below.
    std::vector<float> minimum(kNumLv2Ports), maximum(kNumLv2Ports), start(kNumLv2Ports);
    lilv_plugin_get_port_ranges_float(world.plugin, minimum.data(), maximum.data(), start.data());
    const char* const audioSymbols[] = {"in_l", "in_r", "out_l", "out_r"};
    const char* const controlSymbols[] = {"num_voices", "grain_size", "window", "coarse",
                                          "fine", "feedback", "dry_wet", "spread"};
    const double expected[][3] = {{0, 8, 2}, {1, 300, 30.9}, {1, 2, 1}, {-24, 24, 0},
                                  {-100, 100, 0}, {-100, 100, 0}, {0, 100, 100}, {0, 1, 1}};
    for (std::uint32_t i = 0; i < kNumLv2Ports; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(world.plugin, i);
        const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(world.plugin, port));
        if (i < kFirstControlPort) {
            EXPECT_EQ(symbol, audioSymbols[i]);
            continue;
        }
        // Control ports follow the audio ports in parameter order, so the offset from
        // kFirstControlPort is the parameter index: after four audio ports, port 5 is parameter 1,
        // grain_size.
        const std::int32_t p = static_cast<std::int32_t>(i - kFirstControlPort);
        SCOPED_TRACE(symbol);
        EXPECT_EQ(symbol, controlSymbols[p]);
        LilvNode* name = lilv_port_get_name(world.plugin, port);
        EXPECT_STREQ(lilv_node_as_string(name), kParameters[p].name);
        // lilv_port_get_name returns a new node that the caller must free, unlike the symbol node
        // above, which stays owned by the port.
        lilv_node_free(name);
        // The literals are doubles and must be narrowed first: 30.9 as a double does not equal the
        // float nearest to 30.9.
        EXPECT_EQ(minimum[i], static_cast<float>(expected[p][0]));
        EXPECT_EQ(maximum[i], static_cast<float>(expected[p][1]));
        EXPECT_EQ(start[i], static_cast<float>(expected[p][2]));
    }
}

// The map names the two enumerated parameters. A parameter missing from it must have neither the
// enumeration property nor a single scale point.
TEST_F(Lv2PluginTest, EnumerationsOfferTheVoiceCountsAndTheTwoWindows)
{
    LilvNode* enumeration = world.node(LV2_CORE__enumeration);
    LilvNode* integer = world.node(LV2_CORE__integer);
    const std::map<std::int32_t, std::map<float, std::string>> expected = {
        {kNumVoices, {{0.0f, "0"}, {2.0f, "2"}, {4.0f, "4"}, {6.0f, "6"}, {8.0f, "8"}}},
        {kWindow, {{1.0f, "triangle"}, {2.0f, "cos^2"}}},
    };
    for (std::int32_t p = 0; p < kNumParameters; ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(world.plugin, kFirstControlPort + p);
        SCOPED_TRACE(kParameters[p].name);
        EXPECT_EQ(lilv_port_has_property(world.plugin, port, enumeration), expected.count(p) == 1);
        EXPECT_EQ(lilv_port_has_property(world.plugin, port, integer), kParameters[p].integer);
        std::map<float, std::string> points;
        LilvScalePoints* scalePoints = lilv_port_get_scale_points(world.plugin, port);
        LILV_FOREACH (scale_points, it, scalePoints) {
            const LilvScalePoint* point = lilv_scale_points_get(scalePoints, it);
            // The label is copied into a std::string because the points belong to the collection
            // freed after the loop. The values are small whole numbers that a float holds exactly,
            // so they work as map keys.
            points[lilv_node_as_float(lilv_scale_point_get_value(point))] =
                lilv_node_as_string(lilv_scale_point_get_label(point));
        }
        lilv_scale_points_free(scalePoints);
        const std::map<float, std::string> none;
        EXPECT_EQ(points, expected.count(p) ? expected.at(p) : none);
    }
    lilv_node_free(enumeration);
    lilv_node_free(integer);
}

TEST_F(Lv2PluginTest, RequiresNoFeatureAndIsHardRealTimeCapable)
{
    LilvNodes* required = lilv_plugin_get_required_features(world.plugin);
    EXPECT_EQ(lilv_nodes_size(required), 0u);
    lilv_nodes_free(required);
    LilvNode* hardRt = world.node(LV2_CORE__hardRTCapable);
    // lilv answers yes here for optional and required features alike. As the required list was
    // just found empty, the bundle must name hardRTCapable as an optional feature.
    EXPECT_TRUE(lilv_plugin_has_feature(world.plugin, hardRt));
    lilv_node_free(hardRt);
}

// The LV2 ports and the VST 2 parameters that give the same physical values give the same
// output, bit for bit, at two sample rates.
TEST_F(Lv2PluginTest, OutputEqualsTheVst2EffectWithTheMatchingNormalisedValues)
{
    for (const double rate : {44100.0, 48000.0}) {
        for (const Setting& setting : kSettings) {
            SCOPED_TRACE(std::string(setting.name) + " at " + std::to_string(rate));
            auto lv2 = instance(rate);
            lv2->controls = setting.ports;
            auto vst2Effect = std::make_unique<GrainShiftEffect>(hostCallback);
            GrainShiftEffect& vst2 = *vst2Effect;
            vst2.setSampleRate(static_cast<float>(rate));
            for (std::int32_t i = 0; i < kNumParameters; ++i)
                vst2.setParameter(i, setting.normalised[i]);
            // Exact equality, checked before any audio is rendered: if the two sides held
            // different physical values, a difference in the output would say nothing about the
            // processing.
            for (std::int32_t i = 0; i < kNumParameters; ++i)
                ASSERT_EQ(vst2.physicalValue(i), setting.ports[i]) << kParameters[i].name;
            EXPECT_TRUE(renderLv2(*lv2, in, 512) == renderVst2(vst2, in, 512));
        }
    }
}

TEST_F(Lv2PluginTest, BlockSizesOneSevenAnd4096GiveTheSameOutput)
{
    const Setting& setting = kSettings[0];
    Stereo reference(0);
    // 4096 goes first and becomes the reference, which is empty only during that pass. The same
    // signal then takes 12411 runs of one frame and 1773 runs of seven, each size on a new
    // instance so that no earlier state leaks in.
    for (const std::uint32_t block : {4096u, 1u, 7u}) {
        SCOPED_TRACE(block);
        auto lv2 = instance();
        lv2->controls = setting.ports;
        const Stereo out = renderLv2(*lv2, in, block);
        if (reference.l.empty())
            reference = out;
        else
            EXPECT_TRUE(out == reference);
    }
}

// A control changed between blocks takes effect at the next block, as a VST 2 host's
// parameter change between two process calls does; the ports are applied in index order.
TEST_F(Lv2PluginTest, ControlsChangedBetweenBlocksMatchVst2ChangesAtTheSameFrames)
{
    // Rows must stay in ascending frame order and below kFrames, because a block ends at the frame
    // of the next row. Within one frame the VST 2 effect gets changes in table order, at 700
    // window before grain size, while the port array carries no order; the outputs must match all
    // the same.
    struct Change {
        std::size_t frame;
        std::int32_t index;
        float port;
        float normalised;
    };
    const Change changes[] = {
        {0, kNumVoices, 4.0f, 0.5f},      {0, kCoarse, 7.0f, 0.65f},    {700, kWindow, 2.0f, 1.0f / 9.0f},
        {700, kGrainSize, 150.5f, 0.5f},  {2100, kFine, 12.5f, 0.5625f}, {2100, kNumVoices, 8.0f, 1.0f},
        {5000, kFeedback, 50.0f, 0.75f},  {5000, kDryWet, 50.0f, 0.5f},  {9001, kSpread, 0.5f, 0.5f},
        {9001, kCoarse, -24.0f, 0.0f},    {11000, kNumVoices, 2.0f, 0.25f},
    };
    auto lv2 = instance();
    auto vst2Effect = std::make_unique<GrainShiftEffect>(hostCallback);
    GrainShiftEffect& vst2 = *vst2Effect;
    // Both start from the same setting applied in index order: a run of no frames applies ports.
    lv2->controls = kSettings[1].ports;
    // Without this run the starting voice count and coarse value would never reach the plugin,
    // since the changes at frame 0 overwrite them before the first block. The VST 2 effect does
    // pass through the whole starting setting.
    lv2->run(0);
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        vst2.setParameter(i, kSettings[1].normalised[i]);
    Stereo lv2Out(kFrames), vst2Out(kFrames);
    std::size_t at = 0;
    std::size_t next = 0;
    while (at < kFrames) {
        while (next < std::size(changes) && changes[next].frame == at) {
            lv2->controls[changes[next].index] = changes[next].port;
            vst2.setParameter(changes[next].index, changes[next].normalised);
            ++next;
        }
        // The table sets the block lengths: 700, 1400, 2900, 4001, 1999 and 1411 frames, the last
        // one reaching kFrames once no rows are left.
        const std::size_t end = next < std::size(changes) ? changes[next].frame : kFrames;
        lv2->connectAudio(&in.l[at], &in.r[at], &lv2Out.l[at], &lv2Out.r[at]);
        lv2->run(static_cast<std::uint32_t>(end - at));
        float* inputs[2] = {const_cast<float*>(&in.l[at]), const_cast<float*>(&in.r[at])};
        float* outputs[2] = {&vst2Out.l[at], &vst2Out.r[at]};
        vst2.processReplacing(inputs, outputs, static_cast<std::int32_t>(end - at));
        at = end;
    }
    EXPECT_TRUE(lv2Out == vst2Out);
}

// Out-of-range and infinite port values give the output of the port's bound; not a number
// gives that of the parameter's start value (a VST 2 host's 0.1 for GrainSize).
TEST_F(Lv2PluginTest, OutOfRangeAndNonFiniteValuesAreClamped)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::int32_t index;
        float sent;
        float clamped;  // nan: the parameter's start value
    };
    // Besides the bounds, the rows cover values between steps: 3 voices must sound like 4, and
    // Coarse 6.6 like 7, so a port value goes to the nearest semitone instead of being floored.
    const Case cases[] = {
        {kNumVoices, 100.0f, 8.0f}, {kNumVoices, -3.0f, 0.0f},  {kNumVoices, 3.0f, 4.0f},
        {kGrainSize, 1e6f, 300.0f}, {kGrainSize, 0.0f, 1.0f},   {kGrainSize, -inf, 1.0f},
        {kGrainSize, nan, nan},     {kWindow, 7.0f, 2.0f},      {kWindow, -1.0f, 1.0f},
        {kCoarse, 6.6f, 7.0f},      {kCoarse, inf, 24.0f},      {kFine, 1000.0f, 100.0f},
        {kFeedback, 150.0f, 100.0f}, {kFeedback, nan, nan},     {kDryWet, 250.0f, 100.0f},
        {kSpread, -0.5f, 0.0f},     {kSpread, 2.0f, 1.0f},
    };
    const Setting& base = kSettings[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kParameters[c.index].name) + " " + std::to_string(c.sent));
        auto sent = instance();
        sent->controls = base.ports;
        sent->controls[c.index] = c.sent;
        const Stereo out = renderLv2(*sent, in, 1024);
        // startValue is normalised, so it is sent through setParameter on a VST 2 effect instead
        // of through a port. For GrainSize, 0.1 means 1 + 0.1 * 299 = 30.9. No sample rate is set
        // on the effect, so the match relies on it starting at the 44100 that instance() uses.
        if (std::isnan(c.clamped)) {
            auto vst2 = std::make_unique<GrainShiftEffect>(hostCallback);
            for (std::int32_t i = 0; i < kNumParameters; ++i)
                vst2->setParameter(i, i == c.index ? kParameters[i].startValue : base.normalised[i]);
            EXPECT_TRUE(out == renderVst2(*vst2, in, 1024));
        } else {
            auto clamped = instance();
            clamped->controls = base.ports;
            clamped->controls[c.index] = c.clamped;
            EXPECT_TRUE(out == renderLv2(*clamped, in, 1024));
        }
    }
}

TEST_F(Lv2PluginTest, RunWithNoFramesWritesNothingAndChangesNothing)
{
    auto withEmptyRuns = instance();
    auto plain = instance();
    withEmptyRuns->controls = plain->controls = kSettings[0].ports;
    // Filled with 0.25 and not zero, because a run that wrote silence into a zeroed buffer would
    // go unnoticed.
    Stereo out(kFrames, 0.25f);
    withEmptyRuns->connectAudio(in.l.data(), in.r.data(), out.l.data(), out.r.data());
    withEmptyRuns->run(0);
    EXPECT_TRUE(out == Stereo(kFrames, 0.25f));
    Stereo a(0);
    for (int i = 0; i < 3; ++i)
        withEmptyRuns->run(0);
    // The plain instance never had an empty run, so equal output shows that the four empty ones
    // did not move the internal state.
    a = renderLv2(*withEmptyRuns, in, 333);
    EXPECT_TRUE(a == renderLv2(*plain, in, 333));
}

// Ports connected late, audio moved to other buffers between runs, a control moved to
// another float: the output follows the buffers the host connected last.
TEST_F(Lv2PluginTest, ReconnectedPortsAreFollowed)
{
    auto reference = instance();
    reference->controls = kSettings[0].ports;
    const Stereo expected = renderLv2(*reference, in, 1000);

    // Uses the default rate of Lv2Instance, which has to agree with the 44100 of the reference for
    // the outputs to match.
    Lv2Instance late(world);
    late.activate();
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        late.connect(kFirstControlPort + i, nullptr);
    // These floats lie outside the instance's own controls array, so the setting arrives only if
    // the plugin follows the new addresses. They have to stay in place until the last run.
    std::array<float, kNumParameters> elsewhere = kSettings[0].ports;
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        late.connect(kFirstControlPort + i, &elsewhere[i]);
    Stereo out(kFrames);
    // The two halves serve as left and right. A plugin that held on to the scratch connection
    // would read 9.0, far above the test signal, and leave out at zero.
    std::vector<float> scratch(2 * 1000, 9.0f);
    for (std::size_t start = 0; start < kFrames; start += 1000) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(1000, kFrames - start));
        // A scratch pair first, then the real one: only the last connection counts.
        late.connectAudio(scratch.data(), scratch.data() + 1000, scratch.data(), scratch.data() + 1000);
        late.connectAudio(&in.l[start], &in.r[start], &out.l[start], &out.r[start]);
        late.run(n);
    }
    EXPECT_TRUE(out == expected);
}

// In place, and Ardour's first run with all four audio ports on one buffer.
TEST_F(Lv2PluginTest, InPlaceAndAllPortsOnOneBufferMatchSeparateBuffers)
{
    // With one shared buffer both inputs are necessarily the same signal, so both channels carry
    // the left one here and a single expected result serves both cases.
    Stereo mono(kFrames);
    mono.l = in.l;
    mono.r = in.l;
    auto separate = instance();
    separate->controls = kSettings[0].ports;
    const Stereo expected = renderLv2(*separate, mono, 4096);

    auto inPlace = instance();
    inPlace->controls = kSettings[0].ports;
    Stereo buffers = mono;
    for (std::size_t start = 0; start < kFrames; start += 4096) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(4096, kFrames - start));
        inPlace->connectAudio(&buffers.l[start], &buffers.r[start], &buffers.l[start], &buffers.r[start]);
        inPlace->run(n);
    }
    EXPECT_TRUE(buffers == expected);

    auto shared = instance();
    shared->controls = kSettings[0].ports;
    std::vector<float> one = in.l;
    for (std::size_t start = 0; start < kFrames; start += 4096) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(4096, kFrames - start));
        shared->connectAudio(&one[start], &one[start], &one[start], &one[start]);
        shared->run(n);
    }
    // Both outputs land in one buffer, and the right one must be what remains. Equality also needs
    // both inputs of a frame to be read before either output is written, or the right channel
    // would process the left channel's result.
    EXPECT_EQ(std::memcmp(one.data(), expected.r.data(), kFrames * sizeof(float)), 0);
}

// deactivate clears the delay lines, as a VST 2 host's suspend does; activate then starts
// from the host's port values.
TEST_F(Lv2PluginTest, DeactivateClearsTheVoicesAsAVst2SuspendDoes)
{
    const Setting& setting = kSettings[0];
    auto lv2 = instance();
    lv2->controls = setting.ports;
    auto vst2Effect = std::make_unique<GrainShiftEffect>(hostCallback);
            GrainShiftEffect& vst2 = *vst2Effect;
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        vst2.setParameter(i, setting.normalised[i]);
    // The output of this first pass is dropped. Its purpose is to fill the delay lines with sound
    // that would be heard in the second pass if it were not cleared.
    renderLv2(*lv2, in, 4096);
    renderVst2(vst2, in, 4096);
    lv2->deactivate();
    vst2.suspend();
    lv2->activate();
    vst2.resume();
    const Stereo afterLv2 = renderLv2(*lv2, in, 4096);
    EXPECT_TRUE(afterLv2 == renderVst2(vst2, in, 4096));

    // The match with the VST 2 effect would also hold if both had kept their old state. A fresh
    // instance never heard the first pass, so equality with it shows that the state was cleared.
    auto fresh = instance();
    fresh->controls = setting.ports;
    EXPECT_TRUE(afterLv2 == renderLv2(*fresh, in, 4096)) << "the voices still remember the first pass";
}

// Instances share nothing: interleaved runs give each the output it has alone.
TEST_F(Lv2PluginTest, InstancesRunningSideBySideDoNotDisturbEachOther)
{
    // Entry k of together, expected and outputs belongs to kSettings[k]. Holding the instances by
    // pointer keeps them at fixed addresses while the vector grows.
    std::vector<std::unique_ptr<Lv2Instance>> together;
    std::vector<Stereo> expected;
    for (const Setting& setting : kSettings) {
        auto alone = instance();
        alone->controls = setting.ports;
        expected.push_back(renderLv2(*alone, in, 256));
        together.push_back(instance());
        together.back()->controls = setting.ports;
    }
    std::vector<Stereo> outputs(together.size(), Stereo(kFrames));
    for (std::size_t start = 0; start < kFrames; start += 256) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(256, kFrames - start));
        // Every instance processes this block before any moves on to the next, so state shared
        // between them would mix. The block size is the 256 used for the solo renders.
        for (std::size_t k = 0; k < together.size(); ++k) {
            together[k]->connectAudio(&in.l[start], &in.r[start], &outputs[k].l[start], &outputs[k].r[start]);
            together[k]->run(n);
        }
    }
    for (std::size_t k = 0; k < together.size(); ++k)
        EXPECT_TRUE(outputs[k] == expected[k]) << kSettings[k].name;
}

// Presets as lilv applies them: each factory preset's name, and for each port the value the
// bundle stores, which is the demo's setting as a user reads it.
TEST_F(Lv2PluginTest, PresetsAppliedThroughLilvGiveTheStoredValues)
{
    UridMap urids;
    LilvNode* presetClass = world.node(LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_plugin_get_related(world.plugin, presetClass);
    std::map<std::string, std::string> labels;
    LILV_FOREACH (nodes, it, presets) {
        const LilvNode* preset = lilv_nodes_get(presets, it);
        // A preset's data may sit in a file of its own that the world so far knows only by
        // reference. lilv_state_new_from_world reads what the world has loaded, so this has to
        // come first.
        lilv_world_load_resource(world.world, preset);
        LilvState* state = lilv_state_new_from_world(world.world, &urids.map, preset);
        ASSERT_NE(state, nullptr);
        labels[lilv_node_as_uri(preset)] = lilv_state_get_label(state);

        struct Applied {
            std::map<std::string, float> values;
            // The id must come from the same map that was given to lilv for the state, since URIDs
            // have no meaning across maps.
            LV2_URID floatType;
        } applied{{}, urids.id(LV2_ATOM__Float)};
        // With no instance given, lilv just hands the port values to the callback. That is a plain
        // C function pointer, so the lambda captures nothing and reaches applied through the user
        // pointer.
        lilv_state_restore(
            state, nullptr,
            [](const char* symbol, void* user, const void* value, uint32_t size, uint32_t type) {
                auto* a = static_cast<Applied*>(user);
                // A value that is not a four-byte atom:Float is left out, and the count check
                // after the restore then fails.
                if (type == a->floatType && size == sizeof(float))
                    a->values[symbol] = *static_cast<const float*>(value);
            },
            &applied, 0, nullptr);
        lilv_state_free(state);

        const std::string uri = lilv_node_as_uri(preset);
        const Lv2Preset* stored = nullptr;
        for (const Lv2Preset& p : kFactoryPresets)
            if (uri == std::string(presetUriPrefix()) + p.slug)
                stored = &p;
        ASSERT_NE(stored, nullptr) << uri;
        const auto values = presetValues(*stored);
        ASSERT_EQ(applied.values.size(), static_cast<std::size_t>(kNumParameters)) << uri;
        for (std::int32_t i = 0; i < kNumParameters; ++i)
            EXPECT_EQ(applied.values[kControlPorts[i].symbol], values[i]) << uri << " " << kControlPorts[i].symbol;
    }
    lilv_nodes_free(presets);
    lilv_node_free(presetClass);
    const std::map<std::string, std::string> expected = {
        {"urn:kelvaro:veltrana:preset:init", "Init"},
        {"urn:kelvaro:veltrana:preset:detune", "Detune: wide chorus"},
        {"urn:kelvaro:veltrana:preset:octave-up", "Octave up with feedback"},
        {"urn:kelvaro:veltrana:preset:cluster", "Cluster of eight voices"},
        {"urn:kelvaro:veltrana:preset:fifth-down", "Fifth down"},
    };
    // Comparing whole maps catches a missing, an extra and a misnamed preset in one check.
    EXPECT_EQ(labels, expected);
}

// A sample rate the voices cannot run at refuses the instance, rather than playing at
// another rate than the host's.
TEST_F(Lv2PluginTest, UnusableSampleRatesRefuseTheInstance)
{
    // NaN needs its own row because ordered comparisons with it are false, so a check such as rate
    // <= 0 would let it through. The instance is built directly since instance() expects success
    // and activates.
    for (const double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()}) {
        Lv2Instance refused(world, rate);
        EXPECT_EQ(refused.instance, nullptr) << rate;
    }
}

// The presets are the demo's settings (normalised values on a fresh effect) in the units a
// user reads: the same voices, window and semitones, the rest to within what a display shows.
TEST_F(Lv2PluginTest, PresetsAreTheDemoSettingsInPhysicalUnits)
{
    struct Demo {
        const char* slug;
        // Parameters not listed keep the start values of a new effect, so the empty list of init
        // means plain defaults. For fifth-down, 0.36 * 48 - 24 = -6.72, which is floored to -7
        // semitones.
        std::vector<std::pair<std::int32_t, float>> normalised;
    };
    const Demo demos[] = {
        {"init", {}},
        {"detune", {{kNumVoices, 0.2f}, {kGrainSize, 0.15f}, {kFine, 0.535f}, {kDryWet, 0.5f}}},
        {"octave-up", {{kNumVoices, 0.2f}, {kGrainSize, 0.2f}, {kCoarse, 0.75f}, {kFeedback, 0.7f}, {kDryWet, 0.6f}}},
        {"cluster", {{kNumVoices, 1.0f}, {kGrainSize, 0.25f}, {kCoarse, 0.53f}, {kDryWet, 0.7f}, {kSpread, 0.75f}}},
        {"fifth-down", {{kNumVoices, 0.2f}, {kCoarse, 0.36f}, {kDryWet, 0.5f}}},
    };
    for (const Demo& demo : demos) {
        auto holder = std::make_unique<GrainShiftEffect>(hostCallback);
        GrainShiftEffect& effect = *holder;
        for (const auto& [index, value] : demo.normalised)
            effect.setParameter(index, value);
        const Lv2Preset* preset = nullptr;
        for (const Lv2Preset& p : kFactoryPresets)
            if (std::string(p.slug) == demo.slug)
                preset = &p;
        ASSERT_NE(preset, nullptr) << demo.slug;
        const auto values = presetValues(*preset);
        // Fine 0.535 gives 0.535 * 200 - 100 = 7 only to within float rounding, hence a tolerance.
        // At 1e-4 it is still far too small to hide a wrong voice count, window or semitone.
        for (std::int32_t i = 0; i < kNumParameters; ++i)
            EXPECT_NEAR(values[i], effect.physicalValue(i), 1e-4) << demo.slug << " " << kParameters[i].name;
    }
}

}  // namespace
}  // namespace test
