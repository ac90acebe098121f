/*
 * Checks how the eight programs store, switch, rename and copy parameter values. An edit goes
 * straight into the current program, and selecting one sends its stored values through the
 * parameter path again, which updates both the bank and the editor. Selection, names and copying
 * are driven through the dispatcher as a host would, with results read from the programs, the bank
 * or the spy.
 */
#include "effect_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using test::newEffect;

namespace {

std::string programName(GrainShiftEffect& fx, VstInt32 index)
{
    // Returned as it stands when the dispatcher refuses the index, so a refusal cannot look like
    // an empty name.
    char text[32] = "untouched";
    fx.dispatcher(effGetProgramNameIndexed, index, -1, text, 0);
    return text;
}

TEST(Programs, FreshEffect)
{
    auto fx = newEffect();
    EXPECT_EQ(fx->dispatcher(effGetProgram, 0, 0, nullptr, 0), 0);
    char name[32];
    fx->dispatcher(effGetProgramName, 0, 0, name, 0);
    EXPECT_STREQ(name, "Init");
    // Program 0 differs from the other seven in its first two values: it starts with 2 voices and
    // a longer grain, while theirs have 0 voices.
    const float start[] = {0.2f, 0.1f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f};
    const float defaults[] = {0.0f, 0.05f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f};
    for (int p = 0; p < 8; ++p) {
        EXPECT_EQ(programName(*fx, p), "Init");
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(fx->getPrograms()[p].values[i], p == 0 ? start[i] : defaults[i]) << p << "/" << i;
    }
}

// No voices means no wet signal, and full wet leaves no dry signal. The output starts at 1.0, so
// the zeros must have been written by the call.
TEST(Programs, ProgramOneIsSilentAtFullWet)
{
    auto fx = newEffect();
    fx->dispatcher(effSetProgram, 0, 1, nullptr, 0);
    EXPECT_EQ(fx->getBank().getNumVoices(), 0);
    test::Stereo in = test::signal(2000);
    test::Stereo out(2000, 1.0f);
    fx->processReplacing(in.channels(), out.channels(), 2000);
    for (size_t i = 0; i < 2000; ++i) {
        ASSERT_EQ(out.l[i], 0.0f);
        ASSERT_EQ(out.r[i], 0.0f);
    }
}

// No save step comes between the edit and the switch. Returning must restore the stored 0.8f and
// also recompute the physical value, about 240.2 ms.
TEST(Programs, EditsStayWithTheProgramThatWasLeft)
{
    auto fx = newEffect();
    fx->setParameter(kGrainSize, 0.8f);
    fx->dispatcher(effSetProgram, 0, 1, nullptr, 0);
    EXPECT_EQ(fx->getParameter(kGrainSize), 0.05f);
    fx->dispatcher(effSetProgram, 0, 0, nullptr, 0);
    EXPECT_EQ(fx->getParameter(kGrainSize), 0.8f);
    EXPECT_EQ(fx->physicalValue(kGrainSize), 0.8f * 299.0 + 1.0);
}

TEST(Programs, SelectingReplaysAllEightInIndexOrderAndTheEditorFollows)
{
    auto fx = newEffect();
    auto* spy = new test::SpyEditor(fx.get());
    fx->dispatcher(effSetProgram, 0, 3, nullptr, 0);
    ASSERT_EQ(spy->calls.size(), 8u);
    for (VstInt32 i = 0; i < 8; ++i) {
        EXPECT_EQ(spy->calls[i].first, i);
        EXPECT_EQ(spy->calls[i].second, kParameters[i].programDefault);
    }
    EXPECT_EQ(spy->postUpdates, 8);
    // Cleared so that the second count covers only the repeated selection.
    spy->calls.clear();
    fx->dispatcher(effSetProgram, 0, 3, nullptr, 0);  // also when it is already current
    EXPECT_EQ(spy->calls.size(), 8u);
}

// The index arrives as a pointer-sized integer. The low 32 bits of 1 << 40 are zero, so narrowing
// it before the range check would select program 0. getProgram could not reveal that, as 0 is
// already current, but the spy would have received the replay.
TEST(Programs, OutOfRangeSelectionChangesNothing)
{
    for (VstIntPtr program : {VstIntPtr{-1}, VstIntPtr{8}, VstIntPtr{-2147483647}, VstIntPtr{1} << 40}) {
        auto fx = newEffect();
        auto* spy = new test::SpyEditor(fx.get());
        fx->dispatcher(effSetProgram, 0, program, nullptr, 0);
        EXPECT_EQ(fx->getProgram(), 0);
        EXPECT_TRUE(spy->calls.empty());
    }
}

TEST(Programs, RenameAndReadBack)
{
    auto fx = newEffect();
    char name[] = "Wide Detune";
    fx->dispatcher(effSetProgramName, 0, 0, name, 0);
    char back[32];
    fx->dispatcher(effGetProgramName, 0, 0, back, 0);
    EXPECT_STREQ(back, "Wide Detune");
    EXPECT_EQ(programName(*fx, 0), "Wide Detune");
    // Renaming must reach the current program only.
    for (int p = 1; p < 8; ++p)
        EXPECT_EQ(programName(*fx, p), "Init");
}

// The name field is 24 bytes with its terminator, which leaves 23 characters.
TEST(Programs, LongNameKeepsItsFirst23Characters)
{
    auto fx = newEffect();
    char name[] = "A name far longer than twenty-three characters";
    fx->dispatcher(effSetProgramName, 0, 0, name, 0);
    char back[64];
    std::memset(back, 'x', sizeof back);
    fx->dispatcher(effGetProgramName, 0, 0, back, 0);
    EXPECT_EQ(std::string(back), std::string(name, 23));
}

TEST(Programs, IndexedNamesAndCopiesRefuseIndicesOutOfRange)
{
    auto fx = newEffect();
    char text[32] = "untouched";
    EXPECT_EQ(fx->dispatcher(effGetProgramNameIndexed, 8, 0, text, 0), 0);
    EXPECT_EQ(fx->dispatcher(effGetProgramNameIndexed, -1, 0, text, 0), 0);
    EXPECT_STREQ(text, "untouched");
    // Here 1 means that a name was written, so the last valid index is told apart from the
    // refusals above.
    EXPECT_EQ(fx->dispatcher(effGetProgramNameIndexed, 7, 0, text, 0), 1);
    EXPECT_EQ(fx->dispatcher(effCopyProgram, 8, 0, nullptr, 0), 0);
    EXPECT_EQ(fx->dispatcher(effCopyProgram, -1, 0, nullptr, 0), 0);
}

// The index names the destination, and the current program is the source. Renaming first makes the
// source differ from the "Init" already stored in program 3, so the name comparison proves a copy.
// The unchanged write index shows that the voice was not moved or restarted.
TEST(Programs, CopyTakesValuesAndNameAndLeavesTheCurrentOne)
{
    auto fx = newEffect();
    char name[] = "Cluster";
    fx->dispatcher(effSetProgramName, 0, 0, name, 0);
    const int before = fx->getBank().voice(0).getWriteIndex();
    EXPECT_EQ(fx->dispatcher(effCopyProgram, 3, 0, nullptr, 0), 1);
    EXPECT_EQ(fx->getProgram(), 0);
    EXPECT_EQ(std::memcmp(fx->getPrograms()[3].values, fx->getPrograms()[0].values, sizeof(float) * 8), 0);
    EXPECT_EQ(std::memcmp(fx->getPrograms()[3].name, fx->getPrograms()[0].name, 24), 0);
    EXPECT_EQ(fx->getBank().voice(0).getWriteIndex(), before);
}

}  // namespace
