#include "vst2/grain_shift_effect.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

VstIntPtr VST_CALL host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

class LoadedPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = dlopen(VELTRANA_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        entry = reinterpret_cast<VstPluginEntry>(dlsym(library, "VSTPluginMain"));
        legacy = reinterpret_cast<VstPluginEntry>(dlsym(library, "main"));
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(legacy, nullptr);
    }
    void TearDown() override
    {
        if (library)
            dlclose(library);
    }
    VstIntPtr call(AEffect* e, VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                   float opt = 0)
    {
        return e->dispatcher(e, op, index, value, ptr, opt);
    }

    void* library = nullptr;
    VstPluginEntry entry = nullptr;
    VstPluginEntry legacy = nullptr;
};

TEST_F(LoadedPlugin, BothEntriesCreateAnEffect)
{
    for (VstPluginEntry fn : {entry, legacy}) {
        AEffect* e = fn(host);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->magic, kEffectMagic);
        EXPECT_EQ(e->numPrograms, 8);
        EXPECT_EQ(e->numParams, 8);
        EXPECT_EQ(e->numInputs, 2);
        EXPECT_EQ(e->numOutputs, 2);
        EXPECT_EQ(e->flags & (effFlagsCanMono | effFlagsCanReplacing), effFlagsCanMono | effFlagsCanReplacing);
        EXPECT_EQ(std::memcmp(&e->uniqueID, "VtRa", 4), 0);
        EXPECT_NE(e->process, nullptr);
        EXPECT_NE(e->processReplacing, nullptr);
        call(e, effClose);
    }
}

TEST_F(LoadedPlugin, AnswersAHostSession)
{
    AEffect* e = entry(host);
    ASSERT_NE(e, nullptr);
    call(e, effOpen);
    call(e, effOpen);  // some hosts open twice
    call(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    call(e, effSetBlockSize, 0, 512);

    char text[64];
    call(e, effGetParamName, 1, 0, text);
    EXPECT_STREQ(text, "GrainSize");
    call(e, effGetParamDisplay, 1, 0, text);
    EXPECT_STREQ(text, "30.89999");
    EXPECT_EQ(call(e, effGetEffectName, 0, 0, text), 1);
    EXPECT_STREQ(text, "Veltrana");
    EXPECT_EQ(call(e, effGetVendorString, 0, 0, text), 1);
    EXPECT_STREQ(text, "Kelvaro");
    EXPECT_EQ(call(e, effGetVstVersion), 2300);

    e->setParameter(e, kCoarse, 0.75f);
    EXPECT_EQ(e->getParameter(e, kCoarse), 0.75f);
    call(e, effGetParamDisplay, kCoarse, 0, text);
    EXPECT_STREQ(text, "12.00000");
    call(e, effSetProgram, 0, 2);
    EXPECT_EQ(call(e, effGetProgram), 2);
    EXPECT_EQ(call(e, effGetProgramNameIndexed, 2, -1, text), 1);
    EXPECT_STREQ(text, "Init");

    call(e, effMainsChanged, 0, 1);
    call(e, effMainsChanged, 0, 0);
    call(e, effClose);
}

TEST_F(LoadedPlugin, RendersExactlyWhatTheEffectComputes)
{
    AEffect* e = entry(host);
    ASSERT_NE(e, nullptr);
    auto reference = std::make_unique<GrainShiftEffect>(host);
    const struct {
        VstInt32 index;
        float value;
    } settings[] = {{kNumVoices, 0.9f}, {kCoarse, 0.65f}, {kFine, 0.55f}, {kFeedback, 0.7f},
                    {kDryWet, 0.8f},    {kSpread, 0.6f},  {kWindow, 0.1f}};
    for (const auto& s : settings) {
        e->setParameter(e, s.index, s.value);
        reference->setParameter(s.index, s.value);
    }
    call(e, effMainsChanged, 0, 1);

    const int n = 44100;
    std::vector<float> inL(n), inR(n), outL(n), outR(n), refL(n), refR(n);
    for (int i = 0; i < n; ++i) {
        inL[i] = static_cast<float>(0.5 * std::sin(i * 2 * 3.14159265 * 220 / 44100));
        inR[i] = static_cast<float>(0.4 * std::sin(i * 2 * 3.14159265 * 331 / 44100));
    }
    for (int start = 0; start < n; start += 512) {
        const int frames = std::min(512, n - start);
        float* in[2] = {inL.data() + start, inR.data() + start};
        float* out[2] = {outL.data() + start, outR.data() + start};
        float* ref[2] = {refL.data() + start, refR.data() + start};
        e->processReplacing(e, in, out, frames);
        reference->processReplacing(in, ref, frames);
    }
    EXPECT_EQ(outL, refL);
    EXPECT_EQ(outR, refR);
    double energy = 0;
    for (float s : outL)
        energy += s * s;
    EXPECT_GT(energy, 100.0);
    call(e, effClose);
}

}  // namespace
