// The state: everything the instance holds (values, bypass, programs) round-trips byte for
// byte into a fresh instance through streams that move few bytes at a time, and the host is
// told to reread the values; every kind of bad state is refused with nothing changed.
#include "clap_fixture.h"

#include "effect/parameters.h"

#include <gtest/gtest.h>

namespace clap_test {
namespace {

// An instance whose values are all off their start values, bypassed.
void changeEverything(Instance& instance)
{
    InputEvents events;
    const double values[] = {6.0, 123.5, 2.0, -7.0, 25.0, 40.0, 70.0, 0.25, 1.0};
    for (clap_id id = 0; id <= kNumParameters; ++id)
        events.addValue(0, id, values[id]);
    instance.flush(&events);
}

TEST(ClapState, RoundTripsByteForByteIntoAFreshInstance)
{
    Instance original;
    changeEverything(original);
    const std::vector<std::uint8_t> saved = original.save();
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(original.save(1), saved) << "one byte per write";
    EXPECT_EQ(original.save(1 << 20), saved) << "all at once";

    for (std::size_t chunk : {std::size_t{1}, std::size_t{17}, saved.size()}) {
        Instance fresh;
        ASSERT_TRUE(fresh.load(saved, chunk)) << "reads of " << chunk;
        EXPECT_EQ(fresh.save(), saved) << "reads of " << chunk;
        for (clap_id id = 0; id <= kNumParameters; ++id)
            EXPECT_NEAR(fresh.value(id), original.value(id), 1e-4) << id;
        EXPECT_EQ(fresh.value(kNumParameters), 1.0);
        ASSERT_EQ(fresh.host().rescans.size(), 1u) << "the host rereads the values";
        EXPECT_EQ(fresh.host().rescans[0], static_cast<std::uint32_t>(CLAP_PARAM_RESCAN_VALUES));
    }
}

// The state and its sound: a fresh instance that loads it renders as the original does.
TEST(ClapState, ALoadedStateSoundsAsTheSaved)
{
    const Stereo input = testSignal(4096);
    Instance original;
    InputEvents events;
    events.addValue(0, kNumVoices, 4.0);
    events.addValue(0, kCoarse, 5.0);
    events.addValue(0, kGrainSize, 80.0);
    original.flush(&events);
    Instance fresh;
    ASSERT_TRUE(fresh.load(original.save()));
    EXPECT_EQ(firstDifference(renderClap(original, input, 512), renderClap(fresh, input, 512)), -1);
}

std::vector<std::uint8_t> with(std::vector<std::uint8_t> bytes, std::size_t at, std::uint8_t value)
{
    bytes[at] = value;
    return bytes;
}

TEST(ClapState, BadStatesAreRefusedWithNothingChanged)
{
    Instance source;
    changeEverything(source);
    const std::vector<std::uint8_t> good = source.save();
    std::vector<std::uint8_t> random(4096);
    std::uint32_t seed = 99;
    for (auto& b : random)
        b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    std::vector<std::uint8_t> longer = good;
    longer.push_back(0);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 12)},
        {"cut by one byte", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {"another magic", with(good, 0, 'X')},
        {"a newer version", with(good, 4, 2)},
        {"another body length", with(good, 8, static_cast<std::uint8_t>(good[8] + 4))},
        {"a flipped body byte", with(good, 100, static_cast<std::uint8_t>(good[100] ^ 0x10))},
        {"a flipped check byte", with(good, good.size() - 1, static_cast<std::uint8_t>(good.back() ^ 1))},
        {"random bytes", random},
    };
    for (const auto& c : cases) {
        Instance instance;
        const std::vector<std::uint8_t> before = instance.save();
        EXPECT_FALSE(instance.load(c.bytes)) << c.name;
        EXPECT_EQ(instance.save(), before) << c.name << ": something changed";
        EXPECT_TRUE(instance.host().rescans.empty()) << c.name;
    }
    // Bytes after a whole state are the stream's business, not the state's.
    Instance trailing;
    EXPECT_TRUE(trailing.load(longer));
}

// A stream that fails (-1) or ends early, and one that refuses writes.
TEST(ClapState, FailingStreamsAreFailures)
{
    Instance instance;
    const auto* state = &instance.state();
    const clap_istream failing{nullptr, [](const clap_istream*, void*, std::uint64_t) CLAP_ABI -> std::int64_t {
                                   return -1;
                               }};
    EXPECT_FALSE(state->load(instance.plugin(), &failing));
    const clap_ostream refusing{nullptr, [](const clap_ostream*, const void*, std::uint64_t) CLAP_ABI -> std::int64_t {
                                    return 0;
                                }};
    EXPECT_FALSE(state->save(instance.plugin(), &refusing));
    const clap_ostream broken{nullptr, [](const clap_ostream*, const void*, std::uint64_t) CLAP_ABI -> std::int64_t {
                                  return -1;
                              }};
    EXPECT_FALSE(state->save(instance.plugin(), &broken));
}

}  // namespace
}  // namespace clap_test
