#include "effect/grain_shift_effect.h"

#include "effect/editor_factory.h"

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
    bank.setSampleRate(static_cast<double>(sampleRate));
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
    GrainShiftProgram* program = programs ? &programs[curProgram] : nullptr;
    if (isParameterIndex(index)) {
        values[index] = value;
        if (program)
            program->values[index] = value;
        const double p = value;
        switch (index) {
        case kNumVoices:
            voiceCount = toCount(2.0 * roundHalfUp(p * 4.0));
            bank.setNumVoices(voiceCount);
            break;
        case kGrainSize:
            grainSize = p * 299.0 + 1.0;
            bank.setGrainSize(grainSize);
            break;
        case kWindow:
            windowIndex = toCount(roundHalfUp(p * 9.0 + 1.0));
            bank.setWindow(windowIndex);
            break;
        case kCoarse:
            coarse = std::floor(p * 48.0 - 24.0);
            bank.setPitch(coarse + fine * 0.01);
            break;
        case kFine:
            fine = p * 200.0 - 100.0;
            bank.setPitch(fine * 0.01 + coarse);
            break;
        case kFeedback:
            feedback = p * 200.0 - 100.0;
            bank.setFeedback(feedback);
            break;
        case kDryWet:
            wet = p * 100.0;
            bank.setDryWet(wet);
            break;
        case kSpread:
            spread = p;
            bank.setSpread(spread);
            break;
        default: break;
        }
    }
    if (editor)
        editor->postUpdate();
    if (editor)
        editor->setParameter(index, value);
}

float GrainShiftEffect::getParameter(VstInt32 index) { return isParameterIndex(index) ? values[index] : 0.0f; }

double GrainShiftEffect::physicalValue(VstInt32 index) const
{
    switch (index) {
    case kNumVoices: return voiceCount;
    case kGrainSize: return grainSize;
    case kWindow: return windowIndex;
    case kCoarse: return coarse;
    case kFine: return fine;
    case kFeedback: return feedback;
    case kDryWet: return wet;
    case kSpread: return spread;
    default: return 0.0;
    }
}

template <typename Frame>
void GrainShiftEffect::runSampleLoop(float** inputs, float** outputs, VstInt32 sampleFrames, Frame&& storeFrame)
{
    if (sampleFrames <= 0 || !inputs || !outputs || !inputs[0] || !inputs[1] || !outputs[0] || !outputs[1])
        return;
    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];
    for (VstInt32 i = 0; i < sampleFrames; ++i)
        storeFrame(inL + i, inR + i, outL + i, outR + i);
}

void GrainShiftEffect::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    runSampleLoop(inputs, outputs, sampleFrames,
                  [this](const float* l, const float* r, float* ol, float* orr) { bank.processFrame(l, r, ol, orr); });
}

void GrainShiftEffect::process(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    runSampleLoop(inputs, outputs, sampleFrames, [this](const float* l, const float* r, float* ol, float* orr) {
        float left;
        float right;
        bank.processFrame(l, r, &left, &right);
        *ol += left;
        *orr += right;
    });
}

void GrainShiftEffect::setProgram(VstInt32 program)
{
    // The base lets any index below the count through, negative ones included.
    if (!programs || program < 0 || program >= kNumPrograms)
        return;
    curProgram = program;
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        setParameter(i, programs[program].values[i]);
}

void GrainShiftEffect::setProgramName(char* name)
{
    if (programs && name)
        programs[curProgram].setName(name);
}

void GrainShiftEffect::getProgramName(char* name)
{
    if (programs && name)
        copyText(name, programs[curProgram].name, GrainShiftProgram::kNameSize);
}

bool GrainShiftEffect::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    if (!programs || index < 0 || index >= kNumPrograms || !text)
        return false;
    copyText(text, programs[index].name, GrainShiftProgram::kNameSize);
    return true;
}

bool GrainShiftEffect::copyProgram(VstInt32 destination)
{
    if (!programs || destination < 0 || destination >= kNumPrograms)
        return false;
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
    AudioEffectX::setSampleRate(rate);
    bank.setSampleRate(static_cast<double>(rate));
}

void GrainShiftEffect::suspend() { bank.suspend(); }

void GrainShiftEffect::resume() {}
