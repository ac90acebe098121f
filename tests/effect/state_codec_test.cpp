// The saved state as plain bytes: a core's state read back through streams that give or take
// a few bytes per call is the same state, and restoring it into a fresh core gives the same
// programs, values and sound; a stream that ends early or stops taking fails.
#include "effect/core_state.h"
#include "effect/state_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A core with every program edited and renamed and program 3 current.
void edit(GrainShiftCore& core)
{
    for (std::int32_t p = 0; p < kNumPrograms; ++p) {
        core.setProgram(p);
        for (std::int32_t i = 0; i < kNumParameters; ++i)
            core.setParameter(i, static_cast<float>((p * 13 + i * 7) % 17) / 16.0f);
        const std::string name = "Edited " + std::to_string(p);
        core.setProgramName(name.c_str());
    }
    core.setProgram(3);
    core.setParameter(kCoarse, 0.9f);
}

SavedState stateOf(GrainShiftCore& core, bool bypassed = false)
{
    float current[kNumParameters];
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        current[i] = core.getParameter(i);
    return captureState(core, core.getProgram(), current, bypassed);
}

// A stream over bytes that gives at most `limit` bytes per read.
struct ShortReads {
    const Bytes& bytes;
    std::size_t limit;
    std::size_t at = 0;
    long operator()(std::uint8_t* to, std::size_t size)
    {
        const std::size_t n = std::min({size, limit, bytes.size() - at});
        if (n > 0)
            std::memcpy(to, bytes.data() + at, n);
        at += n;
        return static_cast<long>(n);
    }
};

Bytes written(const SavedState& state, std::size_t limit)
{
    Bytes out;
    EXPECT_TRUE(writeState(
        [&](const std::uint8_t* from, std::size_t size) {
            const std::size_t n = std::min(size, limit);
            out.insert(out.end(), from, from + n);
            return static_cast<long>(n);
        },
        state));
    return out;
}

TEST(StateCodec, RoundTripsThroughShortReadsAndWrites)
{
    GrainShiftCore core;
    edit(core);
    const SavedState state = stateOf(core, true);
    StateBytes whole;
    encodeState(state, whole);
    for (std::size_t limit : {std::size_t(1), std::size_t(7), kStateBytes, std::size_t(4096)}) {
        const Bytes bytes = written(state, limit);
        EXPECT_EQ(bytes, Bytes(whole.begin(), whole.end())) << limit;
        SavedState back;
        ShortReads stream{bytes, limit};
        ASSERT_EQ(readState(stream, back), StateProblem::none) << limit;
        EXPECT_EQ(back, state) << limit;
        EXPECT_EQ(stream.at, kStateBytes) << "reads nothing past the state";
    }
}

TEST(StateCodec, StreamsThatEndOrStopTakingFail)
{
    GrainShiftCore core;
    StateBytes whole;
    encodeState(stateOf(core), whole);
    for (std::size_t size : {std::size_t(0), std::size_t(5), kStateHeaderBytes, kStateBytes - 1}) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(size));
        SavedState out;
        out.currentProgram = 6;
        ShortReads stream{cut, 64};
        EXPECT_EQ(readState(stream, out), StateProblem::truncated) << size;
        EXPECT_EQ(out.currentProgram, 6) << "nothing written on a refusal";
    }
    std::size_t taken = 0;
    const auto full = [&](const std::uint8_t*, std::size_t size) -> long {
        if (taken >= 100)
            return -1;
        taken += std::min<std::size_t>(size, 60);
        return static_cast<long>(std::min<std::size_t>(size, 60));
    };
    EXPECT_FALSE(writeState(full, stateOf(core)));
}

TEST(StateCodec, RestoredCoreHoldsAndPlaysTheSame)
{
    GrainShiftCore original;
    edit(original);
    const SavedState state = stateOf(original);
    GrainShiftCore fresh;
    restoreState(fresh, state);
    EXPECT_EQ(stateOf(fresh), state);
    EXPECT_EQ(fresh.getProgram(), 3);
    char name[GrainShiftProgram::kNameSize];
    ASSERT_TRUE(fresh.getProgramNameIndexed(5, name));
    EXPECT_STREQ(name, "Edited 5");

    std::vector<float> in(4096), a(4096), b(4096), c(4096), d(4096);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>((i * 7919 % 1000) / 1000.0 - 0.5);
    original.process(in.data(), in.data(), a.data(), b.data(), 4096, GrainShiftCore::Output::replace);
    fresh.process(in.data(), in.data(), c.data(), d.data(), 4096, GrainShiftCore::Output::replace);
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, d);
}

// Hand-made states the instance would save back as other bytes are refused, each alone.
TEST(StateCodec, StatesThatWouldNotReadBackTheSameAreRefused)
{
    GrainShiftCore core;
    edit(core);
    const SavedState good = stateOf(core);
    struct Case {
        const char* name;
        void (*spoil)(SavedState&);
    };
    const Case cases[] = {
        {"a bypass of 0.5", [](SavedState& s) { s.bypass = 0.5f; }},
        {"a bypass just below 1", [](SavedState& s) { s.bypass = 0.99999994f; }},
        {"a bypass of -0", [](SavedState& s) { s.bypass = -0.0f; }},
        {"a byte after a name's terminator", [](SavedState& s) { s.programNames[6][23] = 'x'; }},
        {"a space after a name's terminator", [](SavedState& s) { s.programNames[0][9] = ' '; }},
        {"the current program's slot differs", [](SavedState& s) { s.programValues[3][kFine] = 0.25f; }},
        {"a current value differs", [](SavedState& s) { s.currentValues[kSpread] = 0.0f; }},
        {"-0 where the program has 0", [](SavedState& s) {
             s.programValues[3][kWindow] = 0.0f;
             s.currentValues[kWindow] = -0.0f;
         }},
    };
    for (const Case& c : cases) {
        SavedState spoilt = good;
        c.spoil(spoilt);
        StateBytes bytes;
        encodeState(spoilt, bytes);
        SavedState out;
        out.currentProgram = 7;
        EXPECT_EQ(decodeState(bytes.data(), bytes.size(), out), StateProblem::notRepeatable) << c.name;
        EXPECT_EQ(out.currentProgram, 7) << c.name;
    }
    // The same changes made alike on both sides, or in a program not current, are fine.
    SavedState other = good;
    other.programValues[3][kFine] = other.currentValues[kFine] = 0.25f;
    other.programValues[5][kSpread] = 0.0f;
    other.bypass = 1.0f;
    StateBytes bytes;
    encodeState(other, bytes);
    SavedState out;
    EXPECT_EQ(decodeState(bytes.data(), bytes.size(), out), StateProblem::none);
    EXPECT_EQ(out, other);
}

}  // namespace
