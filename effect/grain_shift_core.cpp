#include "effect/grain_shift_core.h"

#include "effect/text_copy.h"
#include "engine/denormal_flush.h"

#include <cmath>
#include <cstring>
#include <new>

GrainShiftCore::GrainShiftCore()
{
    programs = new (std::nothrow) GrainShiftProgram[kNumPrograms];
    if (programs)
        setProgram(0);
    setSampleRate(44100.0);
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        setParameter(i, kParameters[i].startValue);
}

GrainShiftCore::~GrainShiftCore()
{
    delete[] programs;
    programs = nullptr;
}

void GrainShiftCore::setParameter(std::int32_t index, float normalised)
{
    if (!isParameterIndex(index))
        return;
    const double x = engineValue(index, toPhysical(index, normalised));
    storeReadBack(index, normalised, x);
    submitParameter(index, x);
}

void GrainShiftCore::setPhysical(std::int32_t index, double value)
{
    if (!isParameterIndex(index))
        return;
    const double x = clampPhysical(index, value);
    storeReadBack(index, toNormalised(index, x), x);
    submitParameter(index, x);
}

// Any thread: what getParameter, the current program and the display texts show.
void GrainShiftCore::storeReadBack(std::int32_t index, float normalised, double x)
{
    values[index].store(normalised);
    if (programs)
        std::atomic_ref<float>(programs[currentProgram.load()].values[index]).store(normalised);
    physical[index].store(x);
}

void GrainShiftCore::submitParameter(std::int32_t index, double x)
{
    Change change;
    change.index = index;
    change.values[0] = x;
    submit(change);
}

// Any thread. The lock is only tried: whoever holds it applies what is queued.
void GrainShiftCore::submit(const Change& change)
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
void GrainShiftCore::submitWhenFull(const Change& change)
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
void GrainShiftCore::drainAndUnlock()
{
    for (;;) {
        applyQueued();
        settingsLock.unlock();
        if (!queuedChanges.ready() || !settingsLock.try_lock())
            return;
    }
}

void GrainShiftCore::applyQueued()
{
    Change change;
    while (queuedChanges.pop(change))
        apply(change);
}

// Holder of settingsLock.
void GrainShiftCore::apply(const Change& change)
{
    switch (change.kind) {
    case Change::Kind::parameter: applyParameter(change.index, change.values[0]); break;
    case Change::Kind::program:
        for (std::int32_t i = 0; i < kNumParameters; ++i)
            applyParameter(i, change.values[i]);
        break;
    case Change::Kind::sampleRate: bank.setSampleRate(change.values[0]); break;
    case Change::Kind::suspend: bank.suspend(); break;
    }
}

// Holder of settingsLock: the bank's side of one parameter change, in physical units.
void GrainShiftCore::applyParameter(std::int32_t index, double x)
{
    switch (index) {
    case kNumVoices: bank.setNumVoices(static_cast<std::int32_t>(x)); break;
    case kGrainSize: bank.setGrainSize(x); break;
    case kWindow: bank.setWindow(static_cast<std::int32_t>(x)); break;
    case kCoarse:
        appliedCoarse = x;
        bank.setPitch(appliedCoarse + appliedFine * 0.01);
        break;
    case kFine:
        appliedFine = x;
        bank.setPitch(appliedFine * 0.01 + appliedCoarse);
        break;
    case kFeedback: bank.setFeedback(x); break;
    case kDryWet: bank.setDryWet(x); break;
    case kSpread: bank.setSpread(x); break;
    default: break;
    }
}

float GrainShiftCore::getParameter(std::int32_t index) const
{
    return isParameterIndex(index) ? values[index].load() : 0.0f;
}

double GrainShiftCore::physicalValue(std::int32_t index) const
{
    return isParameterIndex(index) ? physical[index].load() : 0.0;
}

const VoiceBank& GrainShiftCore::getBank()
{
    bank.receive();
    return bank;
}

void GrainShiftCore::process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                             std::int32_t frames, Output output)
{
    if (frames <= 0 || !inLeft || !inRight || !outLeft || !outRight)
        return;
    const ScopedDenormalFlush flush;
    bank.processBlock(inLeft, inRight, outLeft, outRight, frames, output);
}

void GrainShiftCore::setSampleRate(double rate)
{
    Change change;
    change.kind = Change::Kind::sampleRate;
    change.values[0] = rate;
    submit(change);
}

void GrainShiftCore::suspend()
{
    Change change;
    change.kind = Change::Kind::suspend;
    submit(change);
}

bool GrainShiftCore::setProgram(std::int32_t program)
{
    if (!programs || program < 0 || program >= kNumPrograms)
        return false;
    currentProgram.store(program);
    // Its eight values replayed in index order, as one change, so that no other change
    // falls between them in the bank.
    Change change;
    change.kind = Change::Kind::program;
    for (std::int32_t i = 0; i < kNumParameters; ++i) {
        const float v = std::atomic_ref<float>(programs[program].values[i]).load();
        change.values[i] = engineValue(i, toPhysical(i, v));
        storeReadBack(i, v, change.values[i]);
    }
    submit(change);
    return true;
}

void GrainShiftCore::setProgramName(const char* name)
{
    const std::lock_guard<std::mutex> hold(programNamesLock);
    if (programs && name)
        programs[currentProgram.load()].setName(name);
}

void GrainShiftCore::getProgramName(char* text)
{
    const std::lock_guard<std::mutex> hold(programNamesLock);
    if (programs && text)
        copyText(text, programs[currentProgram.load()].name, GrainShiftProgram::kNameSize);
}

bool GrainShiftCore::getProgramNameIndexed(std::int32_t index, char* text)
{
    if (!programs || index < 0 || index >= kNumPrograms || !text)
        return false;
    const std::lock_guard<std::mutex> hold(programNamesLock);
    copyText(text, programs[index].name, GrainShiftProgram::kNameSize);
    return true;
}

bool GrainShiftCore::copyProgram(std::int32_t destination)
{
    if (!programs || destination < 0 || destination >= kNumPrograms)
        return false;
    GrainShiftProgram& to = programs[destination];
    GrainShiftProgram& from = programs[currentProgram.load()];
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        std::atomic_ref<float>(to.values[i]).store(std::atomic_ref<float>(from.values[i]).load());
    const std::lock_guard<std::mutex> hold(programNamesLock);
    std::memmove(to.name, from.name, sizeof to.name);  // the current program onto itself too
    return true;
}

float GrainShiftCore::programValue(std::int32_t program, std::int32_t index) const
{
    if (!programs || program < 0 || program >= kNumPrograms || !isParameterIndex(index))
        return 0.0f;
    return std::atomic_ref<float>(programs[program].values[index]).load();
}

bool GrainShiftCore::storeProgram(std::int32_t program, const float* newValues, const char* name)
{
    if (!programs || program < 0 || program >= kNumPrograms || !newValues || !name)
        return false;
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        std::atomic_ref<float>(programs[program].values[i]).store(newValues[i]);
    const std::lock_guard<std::mutex> hold(programNamesLock);
    programs[program].setName(name);
    return true;
}

void GrainShiftCore::getParameterDisplay(std::int32_t index, char* text) const
{
    if (isParameterIndex(index))
        formatValue(static_cast<float>(physicalValue(index)), text);
}

void GrainShiftCore::formatValue(float value, char* text)
{
    double v = value;
    int n = 0;
    bool negative = false;
    if (v != v) {  // not a number: there is no digit to show
        copyText(text, "NaN", kValueTextSize);
        return;
    }
    if (v < 0) {
        negative = true;
        v = -v;
        n = 1;
        if (v > 9999999.0) {
            copyText(text, "Huge!", kValueTextSize);
            return;
        }
    } else if (v > 99999999.0) {
        copyText(text, "Huge!", kValueTextSize);
        return;
    }

    // Integer digits, produced from the right.
    char digits[8];
    int count = 0;
    double g = std::floor(v);
    digits[count++] = static_cast<char>('0' + static_cast<int>(std::fmod(g, 10.0)));
    g = g * 0.1;
    n += 2;
    while (g >= 1.0 && n < 8) {
        digits[count++] = static_cast<char>('0' + static_cast<int>(std::fmod(g, 10.0)));
        g = g * 0.1;
        n += 1;
    }

    char* out = text;
    if (negative)
        *out++ = '-';
    while (count > 0)
        *out++ = digits[--count];
    *out++ = '.';
    *out = 0;
    if (n >= 8)
        return;

    // Fraction digits, cut after the eighth character.
    const int k = 8 - n;
    double m = std::fmod(v, 1.0) * std::pow(10.0, k);
    char fraction[8];
    for (int i = k - 1; i >= 0; --i) {
        if (m <= 0.0) {
            fraction[i] = '0';
        } else {
            fraction[i] = static_cast<char>('0' + static_cast<int>(std::fmod(m, 10.0)));
            m = m * 0.1;
        }
    }
    for (int i = 0; i < k; ++i)
        *out++ = fraction[i];
    *out = 0;
}
