#include "vst2/grain_shift_effect.h"

#include "vst2/editor_factory.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

bool outOfMemoryFlag = false;

}  // namespace

bool libraryOutOfMemory() { return outOfMemoryFlag; }
void raiseLibraryOutOfMemory() { outOfMemoryFlag = true; }

AEffect* createGrainShiftEffect(audioMasterCallback audioMaster)
{
    if (!audioMaster || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    auto* effect = new (std::nothrow) GrainShiftEffect(audioMaster);
    if (!effect)
        return nullptr;
    // A core without its memory refuses only this instance: memory may be there for the next.
    if (libraryOutOfMemory() || !effect->getCore().valid()) {
        delete effect;
        return nullptr;
    }
    return effect->getAeffect();
}

GrainShiftEffect::GrainShiftEffect(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, kNumPrograms, kNumParameters)
{
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(kUniqueId);
    canMono(true);
    canProcessReplacing(true);
    if (createEditor(this) == EditorCreation::outOfMemory)
        raiseLibraryOutOfMemory();
}

GrainShiftEffect::~GrainShiftEffect()
{
    // The base deletes the editor; a window still open goes now, while the whole effect
    // still answers the gesture it may end.
    if (editor)
        editor->close();
}

void GrainShiftEffect::setParameter(VstInt32 index, float value)
{
    // VST 2 values are 0 to 1, but hosts and scripts send anything: a value outside is taken
    // at the nearer end, and one that is not a number changes nothing (it would reach every
    // sample through DryWet and Feedback).
    if (std::isnan(value))
        return;
    value = std::clamp(value, 0.0f, 1.0f);
    core.setParameter(index, value);
    // Outside the core's lock: the editor may answer with a change of its own.
    tellEditor(index, value);
}

void GrainShiftEffect::tellEditor(VstInt32 index, float value)
{
    if (editor)
        editor->postUpdate();
    if (editor)
        editor->setParameter(index, value);
}

float GrainShiftEffect::getParameter(VstInt32 index) { return core.getParameter(index); }

void GrainShiftEffect::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (inputs && outputs)
        core.process(inputs[0], inputs[1], outputs[0], outputs[1], sampleFrames, GrainShiftCore::Output::replace);
}

void GrainShiftEffect::process(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (inputs && outputs)
        core.process(inputs[0], inputs[1], outputs[0], outputs[1], sampleFrames, GrainShiftCore::Output::add);
}

void GrainShiftEffect::setProgram(VstInt32 program)
{
    // The base would let any index below the count through, negative ones included.
    if (!core.setProgram(program))
        return;
    curProgram.store(program);
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        tellEditor(i, core.getParameter(i));
}

VstInt32 GrainShiftEffect::getProgram() { return core.getProgram(); }

void GrainShiftEffect::setProgramName(char* name) { core.setProgramName(name); }

void GrainShiftEffect::getProgramName(char* name) { core.getProgramName(name); }

bool GrainShiftEffect::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    return core.getProgramNameIndexed(index, text);
}

bool GrainShiftEffect::copyProgram(VstInt32 destination) { return core.copyProgram(destination); }

void GrainShiftEffect::getParameterName(VstInt32 index, char* text)
{
    if (isParameterIndex(index))
        copyText(text, kParameters[index].name, 16);
}

void GrainShiftEffect::getParameterLabel(VstInt32 index, char* label)
{
    if (isParameterIndex(index))
        copyText(label, kParameters[index].label, kVstMaxParamStrLen + 1);
}

void GrainShiftEffect::getParameterDisplay(VstInt32 index, char* text) { core.getParameterDisplay(index, text); }

bool GrainShiftEffect::getEffectName(char* name)
{
    copyText(name, GrainShiftCore::kEffectName, kVstMaxEffectNameLen);
    return true;
}

bool GrainShiftEffect::getProductString(char* text)
{
    copyText(text, GrainShiftCore::kEffectName, kVstMaxProductStrLen);
    return true;
}

bool GrainShiftEffect::getVendorString(char* text)
{
    copyText(text, GrainShiftCore::kVendorName, kVstMaxVendorStrLen);
    return true;
}

VstInt32 GrainShiftEffect::canDo(char*) { return 0; }

VstInt32 GrainShiftEffect::getGetTailSize() { return 0; }

void GrainShiftEffect::setSampleRate(float rate)
{
    AudioEffectX::setSampleRate(rate);
    core.setSampleRate(rate);
}

void GrainShiftEffect::suspend() { core.suspend(); }

void GrainShiftEffect::resume() {}
