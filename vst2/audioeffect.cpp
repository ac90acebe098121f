/*
 * Bridges the plain function pointers of the AEffect record to virtual calls on the C++ effect.
 * The constructor fills the record with static entry functions and a pointer to the object; each
 * entry recovers the object from the record and forwards its arguments. General requests then pass
 * through the virtual dispatcher, so a derived class sees an opcode first and hands on what it
 * does not handle. The record is a member of the effect, so both live and die together, and the
 * close request ends them.
 */
#include "vst2/audioeffect.h"

#include <cmath>
#include <cstring>

namespace {

AudioEffect* owner(AEffect* e) { return AudioEffect::fromAeffect(e); }

VstIntPtr VST_CALL dispatchEntry(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt)
{
    AudioEffect* effect = owner(e);
    if (opcode == effClose) {
        // The host never touches the record again: the effect deletes itself here.
        effect->dispatcher(opcode, index, value, ptr, opt);
        // The record is a member of the effect, so e dangles from here on and the answer has to be
        // a constant. The delete comes after the dispatcher call because close() must still run on
        // the complete object.
        delete effect;
        return 1;
    }
    return effect->dispatcher(opcode, index, value, ptr, opt);
}

void VST_CALL processEntry(AEffect* e, float** inputs, float** outputs, VstInt32 frames)
{
    owner(e)->process(inputs, outputs, frames);
}

void VST_CALL processReplacingEntry(AEffect* e, float** inputs, float** outputs, VstInt32 frames)
{
    owner(e)->processReplacing(inputs, outputs, frames);
}

void VST_CALL setParameterEntry(AEffect* e, VstInt32 index, float value) { owner(e)->setParameter(index, value); }

float VST_CALL getParameterEntry(AEffect* e, VstInt32 index) { return owner(e)->getParameter(index); }

}  // namespace

AEffEditor::AEffEditor(AudioEffect* effect) : effect(effect)
{
    // Tests the parameter, which hides the member of the same name. This runs before any derived
    // editor is constructed, so setEditor may store the pointer but must not call the editor's
    // virtual methods.
    if (effect)
        effect->setEditor(this);
}

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : numPrograms(numPrograms), numParams(numParams), audioMaster(audioMaster)
{
    // Leaves the reserved fields, the flags and the double-precision pointer at zero, so it must
    // precede the assignments below.
    std::memset(&cEffect, 0, sizeof cEffect);
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEntry;
    cEffect.process = processEntry;
    cEffect.setParameter = setParameterEntry;
    cEffect.getParameter = getParameterEntry;
    cEffect.processReplacing = processReplacingEntry;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    // Stored as an AudioEffect pointer, the exact type fromAeffect casts back to; through void* no
    // other type would be adjusted correctly.
    cEffect.object = this;
    cEffect.uniqueID = kPlaceholderUniqueId;
    cEffect.version = 1;
}

// Derived destructors have already run, so an editor that needs the whole effect must be closed
// there, before this delete.
AudioEffect::~AudioEffect() { delete editor; }

void AudioEffect::setEditor(AEffEditor* newEditor)
{
    editor = newEditor;
    hasEditor(editor != nullptr);
}

void AudioEffect::setFlag(VstInt32 flag, bool state)
{
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value)
{
    // Applied first, so a host that reads the parameter back during the automation call finds the
    // new value.
    setParameter(index, value);
    if (audioMaster)
        callHost(audioMasterAutomate, index, 0, nullptr, value);
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

VstInt32 AudioEffect::getMasterVersion()
{
    const VstIntPtr version = callHost(audioMasterVersion);
    // Zero, which callHost also returns when there is no callback, is reported as version 1.
    return version == 0 ? 1 : static_cast<VstInt32>(version);
}

void AudioEffect::copyText(char* dst, const char* src, int capacity)
{
    if (!dst || capacity <= 0)
        return;
    int n = 0;
    // Stops one short of capacity to leave room for the zero: with capacity 9, "semitones" becomes
    // "semitone". A null src yields an empty string.
    for (; src && src[n] != 0 && n < capacity - 1; ++n)
        dst[n] = src[n];
    dst[n] = 0;
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effOpen: open(); return 0;
    case effClose: close(); return 0;
    // The comparison is made before narrowing, so on 64-bit a value of 0x100000001 is refused
    // instead of turning into program 1.
    case effSetProgram:
        // Only indices below the program count reach the effect; negative ones are its own to refuse.
        if (value < numPrograms)
            setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram: return getProgram();
    case effSetProgramName:
        if (text)
            setProgramName(text);
        return 0;
    case effGetProgramName:
        if (text)
            getProgramName(text);
        return 0;
    case effGetParamLabel:
        if (text)
            getParameterLabel(index, text);
        return 0;
    case effGetParamDisplay:
        if (text)
            getParameterDisplay(index, text);
        return 0;
    case effGetParamName:
        if (text)
            getParameterName(index, text);
        return 0;
    case effSetSampleRate: setSampleRate(opt); return 0;
    case effSetBlockSize: setBlockSize(static_cast<VstInt32>(value)); return 0;
    case effMainsChanged:
        if (value == 0)
            suspend();
        else
            resume();
        return 0;
    case effEditGetRect:
        if (editor && ptr)
            return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        return 0;
    // && binds tighter than ?:, so a missing editor answers 0 without open being called.
    case effEditOpen: return editor && editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor)
            editor->close();
        return 0;
    case effEditIdle:
        if (editor)
            editor->idle();
        return 0;
    case effIdentify: return kEffectIdentity;
    // A nonzero index reaches the effect as true; a null ptr is answered with 0 without calling
    // it.
    case effGetChunk: return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk: return ptr ? setChunk(ptr, static_cast<VstInt32>(value), index != 0) : 0;
    // Unknown opcodes get 0, so newer requests from a host do no harm.
    default: return 0;
    }
}
