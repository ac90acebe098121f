// The component's state: everything survives into a fresh instance (programs, names, values,
// the current program, the bypass, the sound); every kind of bad state is refused and changes
// nothing; loading a state twice, or in a host's chunked and short-reading streams, gives the
// same instance.
#include "vst3_fixture.h"

#include "effect/parameters.h"
#include "effect/state_codec.h"
#include "vst3/vst3_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace vst3_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An instance with every program edited and renamed, program 5 current and bypass off,
// all through process() as a host's changes arrive.
std::unique_ptr<HostedInstance> editedInstance()
{
    auto instance = makeInstance();
    const Stereo input = testSignal(256);
    for (int p = 0; p < kNumPrograms; ++p) {
        std::vector<TimedChange> changes = {{0, kNumParameters + 1, p / 7.0}};
        for (int i = 0; i < kNumParameters; ++i)
            changes.push_back({1 + i, static_cast<ParamID>(i), std::fmod(0.13 * (p + 1) + 0.07 * i, 1.0)});
        renderVst3(*instance, input, 256, changes);
    }
    renderVst3(*instance, input, 256, {{0, kNumParameters + 1, 5.0 / 7.0}, {10, kCoarse, 0.9}});
    return instance;
}

struct Snapshot {
    std::vector<std::string> names;
    std::vector<double> values;  // the host's view of every parameter, bypass and program included
    Bytes state;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(HostedInstance& instance)
{
    Snapshot s;
    IUnitInfo* units = queryHost<IUnitInfo>(instance.component());
    for (int p = 0; p < kNumPrograms; ++p) {
        String128 name{};
        units->getProgramName(1, p, name);
        s.names.push_back(fromUtf16(name));
    }
    units->release();
    for (int i = 0; i < instance.parameterCount(); ++i)
        s.values.push_back(instance.controller()->getParamNormalized(static_cast<ParamID>(i)));
    s.state = instance.saveComponentState();
    return s;
}

TEST(Vst3State, FreshInstanceGetsEverythingBack)
{
    auto original = editedInstance();
    // Names only reach a program through the core (VST 3 hosts cannot rename programs), so
    // this state is written and read through the format's own encoder.
    SavedState named;
    Bytes saved = original->saveComponentState();
    ASSERT_EQ(decodeState(saved.data(), saved.size(), named), StateProblem::none);
    for (int p = 0; p < kNumPrograms; ++p)
        std::snprintf(named.programNames[p], sizeof named.programNames[p], "Program %d of eight", p + 1);
    StateBytes renamed;
    encodeState(named, renamed);
    ASSERT_EQ(original->loadComponentState(Bytes(renamed.begin(), renamed.end())), kResultOk);

    const Bytes state = original->saveComponentState();
    auto fresh = makeInstance();
    ASSERT_EQ(fresh->loadComponentState(state), kResultOk);
    ASSERT_EQ(fresh->syncControllerFromState(state), kResultOk);
    EXPECT_EQ(snapshot(*fresh), snapshot(*original));
    EXPECT_EQ(snapshot(*fresh).names[3], "Program 4 of eight");
    EXPECT_NEAR(fresh->controller()->getParamNormalized(kCoarse), 0.9, 1e-7);
    EXPECT_NEAR(fresh->controller()->getParamNormalized(kNumParameters + 1), 5.0 / 7.0, 1e-12);

    const Stereo input = testSignal(8192);
    EXPECT_EQ(firstDifference(renderVst3(*original, input, 512), renderVst3(*fresh, input, 512)), -1);

    // Every program plays the same in both.
    for (int p = 0; p < kNumPrograms; ++p) {
        const std::vector<TimedChange> select = {{0, kNumParameters + 1, p / 7.0}};
        EXPECT_EQ(firstDifference(renderVst3(*original, input, 512, select), renderVst3(*fresh, input, 512, select)), -1)
            << "program " << p;
    }
}

// Hosts load a state twice (setState for both slots of the single object) and then
// setComponentState: the instance is the same as after one load.
TEST(Vst3State, LoadingTwiceGivesTheSameInstance)
{
    auto original = editedInstance();
    const Bytes state = original->saveComponentState();
    auto once = makeInstance();
    auto twice = makeInstance();
    ASSERT_EQ(once->loadComponentState(state), kResultOk);
    ASSERT_EQ(twice->loadComponentState(state), kResultOk);
    ASSERT_EQ(twice->loadComponentState(state), kResultOk);
    ASSERT_EQ(twice->syncControllerFromState(state), kResultOk);
    EXPECT_EQ(snapshot(*once), snapshot(*twice));
    EXPECT_EQ(once->saveComponentState(), state);
}

// The controller's own state is empty: the component's carries everything, and the two
// slots of the single object are not one method.
TEST(Vst3State, ControllerStateIsSeparateAndEmpty)
{
    auto instance = editedInstance();
    EXPECT_TRUE(instance->saveControllerState().empty());
    MemoryStream empty;
    EXPECT_EQ(instance->controller()->setState(&empty), kResultOk);
    EXPECT_EQ(instance->saveComponentState().size(), kStateBytes);
}

// A host that writes several chunks into one stream (the state then starts mid-stream) and
// reads back a few bytes per call.
TEST(Vst3State, ChunkedStreamsAndShortReads)
{
    auto original = editedInstance();
    MemoryStream stream;
    std::uint8_t header[48] = {'V', 'S', 'T', '3'};
    stream.write(header, sizeof header, nullptr);
    ASSERT_EQ(original->component()->getState(&stream), kResultOk);
    EXPECT_EQ(stream.data().size(), sizeof header + kStateBytes);

    MemoryStream chunk(Bytes(stream.data().begin() + sizeof header, stream.data().end()));
    chunk.readLimit = 7;
    auto fresh = makeInstance();
    ASSERT_EQ(fresh->component()->setState(&chunk), kResultOk);
    EXPECT_EQ(fresh->saveComponentState(), original->saveComponentState());
}

// The state with a fresh check, so that only what the test changed is wrong.
Bytes resealed(Bytes state)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i + 4 < state.size(); ++i) {
        crc ^= state[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    for (int i = 0; i < 4; ++i)
        state[state.size() - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    return state;
}

Bytes withValue(Bytes state, std::size_t offset, float value)
{
    std::memcpy(state.data() + offset, &value, 4);
    return resealed(state);
}

TEST(Vst3State, BadStatesAreRefusedAndChangeNothing)
{
    auto source = editedInstance();
    const Bytes good = source->saveComponentState();
    const std::size_t currentValues = kStateHeaderBytes + 4 + kNumPrograms * (24 + 32);
    const std::size_t firstProgramValue = kStateHeaderBytes + 4 + 24;

    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"cut in the header", Bytes(good.begin(), good.begin() + 6)});
    cases.push_back({"cut in the body", Bytes(good.begin(), good.begin() + 200)});
    cases.push_back({"without its check", Bytes(good.begin(), good.end() - 4)});
    Bytes newer = good;
    newer[4] = 2;
    cases.push_back({"a newer version", newer});
    Bytes foreign = good;
    foreign[0] = 'X';
    cases.push_back({"another plug-in's", foreign});
    Bytes flipped = good;
    flipped[100] ^= 0x10;
    cases.push_back({"one bit flipped", flipped});
    Bytes longer = good;
    longer[8] = 0xFF;
    cases.push_back({"a wrong length", longer});
    cases.push_back({"a value above 1", withValue(good, currentValues, 1.5f)});
    cases.push_back({"a negative value", withValue(good, firstProgramValue, -0.25f)});
    cases.push_back({"not a number", withValue(good, currentValues + 8, std::numeric_limits<float>::quiet_NaN())});
    cases.push_back({"infinite", withValue(good, firstProgramValue + 4, std::numeric_limits<float>::infinity())});
    Bytes program = good;
    program[kStateHeaderBytes] = 9;
    cases.push_back({"program 9", resealed(program)});
    Bytes unterminated = good;
    std::memset(unterminated.data() + kStateHeaderBytes + 4, 'A', 24);
    cases.push_back({"an unterminated name", resealed(unterminated)});
    // Sound values that the instance would save back as other bytes.
    const std::size_t bypass = kStateBytes - 8;
    cases.push_back({"a bypass of 0.5", withValue(good, bypass, 0.5f)});
    cases.push_back({"a bypass just above 0", withValue(good, bypass, 1e-30f)});
    cases.push_back({"a bypass of -0", withValue(good, bypass, -0.0f)});
    Bytes trailing = good;
    trailing[kStateHeaderBytes + 4 + 20] = 'x';  // program 0 is "Init": byte 20 lies after its end
    cases.push_back({"bytes after a name's terminator", resealed(trailing)});
    const std::size_t currentSlot = kStateHeaderBytes + 4 + 5 * (24 + 32) + 24;  // program 5 is current
    cases.push_back({"a current-program slot other than the current values", withValue(good, currentSlot + 4, 0.125f)});
    cases.push_back({"current values other than the current program's", withValue(good, currentValues + 4, 0.125f)});

    auto target = makeInstance();
    const Stereo input = testSignal(2048);
    renderVst3(*target, input, 512, {{0, kCoarse, 0.3}, {0, kNumVoices, 1.0}});
    const Snapshot before = snapshot(*target);
    for (const Case& c : cases) {
        EXPECT_NE(target->loadComponentState(c.bytes), kResultOk) << c.name;
        EXPECT_NE(target->syncControllerFromState(c.bytes), kResultOk) << c.name;
        EXPECT_EQ(snapshot(*target), before) << c.name;
    }
    auto twin = makeInstance();
    renderVst3(*twin, input, 512, {{0, kCoarse, 0.3}, {0, kNumVoices, 1.0}});
    EXPECT_EQ(firstDifference(renderVst3(*target, input, 512), renderVst3(*twin, input, 512)), -1);
}

}  // namespace
}  // namespace vst3_test
