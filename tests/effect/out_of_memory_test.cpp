// Linked with an editor factory that always fails, as when the editor cannot be allocated.
#include "vst2/editor_factory.h"
#include "vst2/grain_shift_effect.h"

#include <gtest/gtest.h>

namespace {
int editorRequests = 0;

VstIntPtr VST_CALL host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}
VstIntPtr VST_CALL versionZeroHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }
}  // namespace

EditorCreation createEditor(AudioEffectX*)
{
    ++editorRequests;
    return EditorCreation::outOfMemory;
}

TEST(Entry, HostAnsweringVersionZeroGetsNoEffect)
{
    EXPECT_EQ(createGrainShiftEffect(versionZeroHost), nullptr);
    EXPECT_EQ(createGrainShiftEffect(nullptr), nullptr);
    EXPECT_EQ(editorRequests, 0);  // no effect was constructed
}

TEST(Entry, EditorOutOfMemoryRefusesThisAndEveryLaterEffect)
{
    EXPECT_FALSE(libraryOutOfMemory());
    EXPECT_EQ(createGrainShiftEffect(host), nullptr);
    EXPECT_TRUE(libraryOutOfMemory());
    EXPECT_EQ(createGrainShiftEffect(host), nullptr);
    EXPECT_EQ(editorRequests, 2);
}
