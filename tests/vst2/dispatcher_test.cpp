#include "vst2/audioeffectx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// An editor that remembers the key requests the dispatcher forwards to it.
class KeyEditor : public AEffEditor {
public:
    using AEffEditor::AEffEditor;
    bool onKeyDown(char key, VstInt32 virtualKey, VstInt32 modifiers) override
    {
        last = {key, virtualKey, modifiers};
        return true;
    }
    bool onKeyUp(char key, VstInt32 virtualKey, VstInt32 modifiers) override { return onKeyDown(key, virtualKey, modifiers); }

    struct Key {
        char key = 0;
        VstInt32 virtualKey = -1;
        VstInt32 modifiers = -1;
    } last;
};

class KeyEffect : public AudioEffectX {
public:
    KeyEffect() : AudioEffectX(nullptr, 1, 1) { keys = new KeyEditor(this); }
    KeyEditor* keys;
};

struct ModifierCase {
    const char* name;
    float opt;
    VstInt32 modifiers;
};

class KeyModifiers : public ::testing::TestWithParam<ModifierCase> {};

// The modifier bits travel in opt; hosts and fuzzers leave any float there, and one that no
// int can hold must arrive as no modifiers, for key down and key up alike.
TEST_P(KeyModifiers, ReachTheEditorAsWholeBitsOrNone)
{
    const ModifierCase& c = GetParam();
    KeyEffect effect;
    AEffect* e = effect.getAeffect();
    for (VstInt32 opcode : {effEditKeyDown, effEditKeyUp}) {
        effect.keys->last = {};
        EXPECT_EQ(e->dispatcher(e, opcode, 'a', 65, nullptr, c.opt), 1);
        EXPECT_EQ(effect.keys->last.key, 'a');
        EXPECT_EQ(effect.keys->last.virtualKey, 65);
        EXPECT_EQ(effect.keys->last.modifiers, c.modifiers) << "opcode " << opcode;
    }
}

constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(Opt, KeyModifiers,
                         ::testing::Values(ModifierCase{"none", 0.0f, 0}, ModifierCase{"shiftAndAlt", 5.0f, 5},
                                           ModifierCase{"largestWhole", 2147483520.0f, 2147483520},
                                           ModifierCase{"pastInt", 2147483648.0f, 0},
                                           ModifierCase{"huge", 1e30f, 0}, ModifierCase{"hugeNegative", -1e30f, 0},
                                           ModifierCase{"infinite", kInf, 0}, ModifierCase{"minusInfinite", -kInf, 0},
                                           ModifierCase{"notANumber", std::numeric_limits<float>::quiet_NaN(), 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
