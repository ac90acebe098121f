#include "effect/grain_shift_effect.h"

#include "effect/editor_factory.h"
#include "engine/denormal_flush.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace {

bool outOfMemoryFlag = false;

const char* const kEffectName = "Veltrana";
const char* const kVendorName = "Kelvaro";

// The ceiling when x minus its floor is at least 0.5, else the floor: 2.5 gives 3, -2.5 gives -2.
double roundHalfUp(double x)
{
    const double f = std::floor(x);
    return (x - f >= 0.5) ? std::ceil(x) : f;
}

// Normalised values outside 0 to 1 are not clamped by the mapping; a count or an index
// too large for an integer (or not a number) becomes one the engine refuses on its own.
std::int32_t toCount(double x)
{
    if (!(x >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
          x <= static_cast<double>(std::numeric_limits<std::int32_t>::max())))
        return x > 0 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(x);
}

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
    if (libraryOutOfMemory()) {
        delete effect;
        return nullptr;
    }
    return effect->getAeffect();
}

GrainShiftEffect::GrainShiftEffect(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, kNumPrograms, kNumParameters)
{
    programs = new (std::nothrow) GrainShiftProgram[kNumPrograms];
    if (programs)
        setProgram(0);
    {
        const std::lock_guard<std::mutex> hold(settingsLock);
        bank.setSampleRate(static_cast<double>(sampleRate));
    }
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        setParameter(i, kParameters[i].startValue);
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
    delete[] programs;
    programs = nullptr;
}

void GrainShiftEffect::setParameter(VstInt32 index, float value)
{
    if (isParameterIndex(index)) {
        const std::lock_guard<std::mutex> hold(settingsLock);
        applyParameter(index, value);
    }
    // Outside the lock: the editor may answer with a change of its own.
    if (editor)
        editor->postUpdate();
    if (editor)
        editor->setParameter(index, value);
}

void GrainShiftEffect::applyParameter(VstInt32 index, float value)
{
    GrainShiftProgram* program = programs ? &programs[curProgram] : nullptr;
    values[index].store(value);
    if (program)
        program->values[index] = value;
    const double p = value;
    switch (index) {
    case kNumVoices: {
        const std::int32_t count = toCount(2.0 * roundHalfUp(p * 4.0));
        voiceCount.store(count);
        bank.setNumVoices(count);
        break;
    }
    case kGrainSize: {
        const double ms = p * 299.0 + 1.0;
        grainSize.store(ms);
        bank.setGrainSize(ms);
        break;
    }
    case kWindow: {
        const std::int32_t shape = toCount(roundHalfUp(p * 9.0 + 1.0));
        windowIndex.store(shape);
        bank.setWindow(shape);
        break;
    }
    case kCoarse: {
        const double semitones = std::floor(p * 48.0 - 24.0);
        coarse.store(semitones);
        bank.setPitch(semitones + fine.load() * 0.01);
        break;
    }
    case kFine: {
        const double cents = p * 200.0 - 100.0;
        fine.store(cents);
        bank.setPitch(cents * 0.01 + coarse.load());
        break;
    }
    case kFeedback: {
        const double percent = p * 200.0 - 100.0;
        feedback.store(percent);
        bank.setFeedback(percent);
        break;
    }
    case kDryWet: {
        const double percent = p * 100.0;
        wet.store(percent);
        bank.setDryWet(percent);
        break;
    }
    case kSpread:
        spread.store(p);
        bank.setSpread(p);
        break;
    default: break;
    }
}

float GrainShiftEffect::getParameter(VstInt32 index) { return isParameterIndex(index) ? values[index].load() : 0.0f; }

double GrainShiftEffect::physicalValue(VstInt32 index) const
{
    switch (index) {
    case kNumVoices: return voiceCount.load();
    case kGrainSize: return grainSize.load();
    case kWindow: return windowIndex.load();
    case kCoarse: return coarse.load();
    case kFine: return fine.load();
    case kFeedback: return feedback.load();
    case kDryWet: return wet.load();
    case kSpread: return spread.load();
    default: return 0.0;
    }
}

const VoiceBank& GrainShiftEffect::getBank()
{
    bank.receive();
    return bank;
}

void GrainShiftEffect::runSampleLoop(float** inputs, float** outputs, VstInt32 sampleFrames, VoiceBank::Output output)
{
    if (sampleFrames <= 0 || !inputs || !outputs || !inputs[0] || !inputs[1] || !outputs[0] || !outputs[1])
        return;
    const ScopedDenormalFlush flush;
    bank.processBlock(inputs[0], inputs[1], outputs[0], outputs[1], sampleFrames, output);
}

void GrainShiftEffect::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    runSampleLoop(inputs, outputs, sampleFrames, VoiceBank::Output::replace);
}

void GrainShiftEffect::process(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    runSampleLoop(inputs, outputs, sampleFrames, VoiceBank::Output::add);
}

void GrainShiftEffect::setProgram(VstInt32 program)
{
    // The base lets any index below the count through, negative ones included.
    if (!programs || program < 0 || program >= kNumPrograms)
        return;
    float stored[kNumParameters];
    {
        const std::lock_guard<std::mutex> hold(settingsLock);
        curProgram = program;
        std::memcpy(stored, programs[program].values, sizeof stored);
    }
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        setParameter(i, stored[i]);
}

void GrainShiftEffect::setProgramName(char* name)
{
    const std::lock_guard<std::mutex> hold(settingsLock);
    if (programs && name)
        programs[curProgram].setName(name);
}

void GrainShiftEffect::getProgramName(char* name)
{
    const std::lock_guard<std::mutex> hold(settingsLock);
    if (programs && name)
        copyText(name, programs[curProgram].name, GrainShiftProgram::kNameSize);
}

bool GrainShiftEffect::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    if (!programs || index < 0 || index >= kNumPrograms || !text)
        return false;
    const std::lock_guard<std::mutex> hold(settingsLock);
    copyText(text, programs[index].name, GrainShiftProgram::kNameSize);
    return true;
}

bool GrainShiftEffect::copyProgram(VstInt32 destination)
{
    if (!programs || destination < 0 || destination >= kNumPrograms)
        return false;
    const std::lock_guard<std::mutex> hold(settingsLock);
    GrainShiftProgram& to = programs[destination];
    const GrainShiftProgram& from = programs[curProgram];
    std::memcpy(to.values, from.values, sizeof to.values);
    std::memcpy(to.name, from.name, sizeof to.name);
    return true;
}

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

void GrainShiftEffect::getParameterDisplay(VstInt32 index, char* text)
{
    if (isParameterIndex(index))
        float2string(static_cast<float>(physicalValue(index)), text);
}

bool GrainShiftEffect::getEffectName(char* name)
{
    copyText(name, kEffectName, kVstMaxEffectNameLen);
    return true;
}

bool GrainShiftEffect::getProductString(char* text)
{
    copyText(text, kEffectName, kVstMaxProductStrLen);
    return true;
}

bool GrainShiftEffect::getVendorString(char* text)
{
    copyText(text, kVendorName, kVstMaxVendorStrLen);
    return true;
}

VstInt32 GrainShiftEffect::canDo(char*) { return 0; }

VstInt32 GrainShiftEffect::getGetTailSize() { return 0; }

void GrainShiftEffect::setSampleRate(float rate)
{
    const std::lock_guard<std::mutex> hold(settingsLock);
    AudioEffectX::setSampleRate(rate);
    bank.setSampleRate(static_cast<double>(rate));
}

void GrainShiftEffect::suspend()
{
    const std::lock_guard<std::mutex> hold(settingsLock);
    bank.suspend();
}

void GrainShiftEffect::resume() {}
