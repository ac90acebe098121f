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
    // A bank whose storage the system refused refuses only this instance: memory may be
    // there again for the next one.
    if (libraryOutOfMemory() || !effect->getBank().valid()) {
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
    Change rate;
    rate.kind = Change::Kind::sampleRate;
    rate.values[0] = sampleRate;
    submit(rate);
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
        storeReadBack(index, value);
        Change change;
        change.index = index;
        change.values[0] = value;
        submit(change);
    }
    // Outside the lock: the editor may answer with a change of its own.
    if (editor)
        editor->postUpdate();
    if (editor)
        editor->setParameter(index, value);
}

// Any thread: what getParameter, the current program and the display texts show.
void GrainShiftEffect::storeReadBack(VstInt32 index, float value)
{
    values[index].store(value);
    if (programs)
        std::atomic_ref<float>(programs[curProgram.load()].values[index]).store(value);
    const double p = value;
    switch (index) {
    case kNumVoices: voiceCount.store(toCount(2.0 * roundHalfUp(p * 4.0))); break;
    case kGrainSize: grainSize.store(p * 299.0 + 1.0); break;
    case kWindow: windowIndex.store(toCount(roundHalfUp(p * 9.0 + 1.0))); break;
    case kCoarse: coarse.store(std::floor(p * 48.0 - 24.0)); break;
    case kFine: fine.store(p * 200.0 - 100.0); break;
    case kFeedback: feedback.store(p * 200.0 - 100.0); break;
    case kDryWet: wet.store(p * 100.0); break;
    case kSpread: spread.store(p); break;
    default: break;
    }
}

// Any thread. The lock is only tried: whoever holds it applies what is queued.
void GrainShiftEffect::submit(const Change& change)
{
    if (settingsLock.try_lock()) {
        apply(change);
        drainAndUnlock();
        return;
    }
    if (!queuedChanges.push(change)) {
        submitWhenFull(change);
        return;
    }
    // The holder may have looked at the queue before the push and let go since: try once more
    // (SetterLock says why one of the two sees the other).
    if (settingsLock.try_lock())
        drainAndUnlock();
}

// Any thread, with the queue full: the holder is draining it or will; try both for a while
// (about 100 microseconds of pauses), then wait for the lock. Once it is held, everything
// queued goes first, as the change would have queued behind it.
void GrainShiftEffect::submitWhenFull(const Change& change)
{
    constexpr int kTries = 4096;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (settingsLock.try_lock()) {
            applyQueued();
            apply(change);
            drainAndUnlock();
            return;
        }
        if (queuedChanges.push(change)) {
            if (settingsLock.try_lock())
                drainAndUnlock();
            return;
        }
        spinPause();
    }
    settingsLock.lock();
    applyQueued();
    apply(change);
    drainAndUnlock();
}

// Holder of settingsLock: applies what is queued, lets go, and takes the lock back while
// changes keep arriving, so that none is left behind by a setter whose try came too early.
void GrainShiftEffect::drainAndUnlock()
{
    for (;;) {
        applyQueued();
        settingsLock.unlock();
        if (!queuedChanges.ready() || !settingsLock.try_lock())
            return;
    }
}

void GrainShiftEffect::applyQueued()
{
    Change change;
    while (queuedChanges.pop(change))
        apply(change);
}

// Holder of settingsLock.
void GrainShiftEffect::apply(const Change& change)
{
    switch (change.kind) {
    case Change::Kind::parameter: applyParameter(change.index, change.values[0]); break;
    case Change::Kind::program:
        for (std::int32_t i = 0; i < kNumParameters; ++i)
            applyParameter(i, change.values[i]);
        break;
    case Change::Kind::sampleRate: bank.setSampleRate(static_cast<double>(change.values[0])); break;
    case Change::Kind::suspend: bank.suspend(); break;
    }
}

// Holder of settingsLock: the bank's side of one parameter change.
void GrainShiftEffect::applyParameter(VstInt32 index, float value)
{
    const double p = value;
    switch (index) {
    case kNumVoices: bank.setNumVoices(toCount(2.0 * roundHalfUp(p * 4.0))); break;
    case kGrainSize: bank.setGrainSize(p * 299.0 + 1.0); break;
    case kWindow: bank.setWindow(toCount(roundHalfUp(p * 9.0 + 1.0))); break;
    case kCoarse:
        appliedCoarse = std::floor(p * 48.0 - 24.0);
        bank.setPitch(appliedCoarse + appliedFine * 0.01);
        break;
    case kFine:
        appliedFine = p * 200.0 - 100.0;
        bank.setPitch(appliedFine * 0.01 + appliedCoarse);
        break;
    case kFeedback: bank.setFeedback(p * 200.0 - 100.0); break;
    case kDryWet: bank.setDryWet(p * 100.0); break;
    case kSpread: bank.setSpread(p); break;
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

float GrainShiftEffect::programValue(VstInt32 program, VstInt32 index) const
{
    if (!programs || program < 0 || program >= kNumPrograms || !isParameterIndex(index))
        return 0.0f;
    return std::atomic_ref<float>(programs[program].values[index]).load();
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
    curProgram.store(program);
    // Its eight values replayed in index order, as one change, so that no other change
    // falls between them in the bank.
    Change change;
    change.kind = Change::Kind::program;
    for (std::int32_t i = 0; i < kNumParameters; ++i) {
        change.values[i] = std::atomic_ref<float>(programs[program].values[i]).load();
        storeReadBack(i, change.values[i]);
    }
    submit(change);
    for (std::int32_t i = 0; i < kNumParameters; ++i) {
        if (editor)
            editor->postUpdate();
        if (editor)
            editor->setParameter(i, change.values[i]);
    }
}

void GrainShiftEffect::setProgramName(char* name)
{
    const std::lock_guard<std::mutex> hold(programNamesLock);
    if (programs && name)
        programs[curProgram.load()].setName(name);
}

void GrainShiftEffect::getProgramName(char* name)
{
    const std::lock_guard<std::mutex> hold(programNamesLock);
    if (programs && name)
        copyText(name, programs[curProgram.load()].name, GrainShiftProgram::kNameSize);
}

bool GrainShiftEffect::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    if (!programs || index < 0 || index >= kNumPrograms || !text)
        return false;
    const std::lock_guard<std::mutex> hold(programNamesLock);
    copyText(text, programs[index].name, GrainShiftProgram::kNameSize);
    return true;
}

bool GrainShiftEffect::copyProgram(VstInt32 destination)
{
    if (!programs || destination < 0 || destination >= kNumPrograms)
        return false;
    GrainShiftProgram& to = programs[destination];
    GrainShiftProgram& from = programs[curProgram.load()];
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        std::atomic_ref<float>(to.values[i]).store(std::atomic_ref<float>(from.values[i]).load());
    const std::lock_guard<std::mutex> hold(programNamesLock);
    std::memmove(to.name, from.name, sizeof to.name);  // the current program onto itself too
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
    Change change;
    change.kind = Change::Kind::sampleRate;
    change.values[0] = rate;
    submit(change);
}

void GrainShiftEffect::suspend()
{
    Change change;
    change.kind = Change::Kind::suspend;
    submit(change);
}

void GrainShiftEffect::resume() {}
