#include "vst2/audioeffectx.h"

namespace {

// Key modifiers arrive as a float in opt; a value no int can hold (infinite, NaN, huge, as
// some hosts leave there) carries no modifier bits rather than an undefined conversion.
VstInt32 modifierBits(float opt)
{
    return (opt > -2147483648.0f && opt < 2147483648.0f) ? static_cast<VstInt32>(opt) : 0;
}

}  // namespace

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : AudioEffect(audioMaster, numPrograms, numParams)
{
}

VstInt32 AudioEffectX::getPlugCategory()
{
    return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter: return text && string2parameter(index, text) ? 1 : 0;
    case effGetNumProgramCategories: return getNumCategories();
    case effGetProgramNameIndexed:
        return text && getProgramNameIndexed(static_cast<VstInt32>(value), index, text) ? 1 : 0;
    case effCopyProgram: return copyProgram(index) ? 1 : 0;
    case effGetPlugCategory: return getPlugCategory();
    case effSetBlockSizeAndSampleRate:
        // This older request only informs the base; the effect's own setSampleRate is not called for it.
        blockSize = static_cast<VstInt32>(value);
        sampleRate = opt;
        return 0;
    case effSetBypass: return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName: return text && getEffectName(text) ? 1 : 0;
    case effGetVendorString: return text && getVendorString(text) ? 1 : 0;
    case effGetProductString: return text && getProductString(text) ? 1 : 0;
    case effGetVendorVersion: return getVendorVersion();
    case effCanDo: return text ? canDo(text) : 0;
    case effGetTailSize: return getGetTailSize();
    case effKeysRequired: return keysRequired() ? 0 : 1;  // the interface asks the inverse question
    case effGetVstVersion: return getVstVersion();
    case effEditKeyDown:
        return editor && editor->onKeyDown(static_cast<char>(index), static_cast<VstInt32>(value), modifierBits(opt))
                   ? 1
                   : 0;
    case effEditKeyUp:
        return editor && editor->onKeyUp(static_cast<char>(index), static_cast<VstInt32>(value), modifierBits(opt))
                   ? 1
                   : 0;
    case effSetEditKnobMode: return editor && editor->setKnobMode(static_cast<VstInt32>(value)) ? 1 : 0;
    case effSetTotalSampleToProcess: return value;
    default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}
