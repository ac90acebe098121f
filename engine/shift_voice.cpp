/*
 * Keeps a voice's settings, the values derived from them, its window table and its positions in
 * step, and hands samples to VoiceRun. A setter changes a copy of the settings, rebuilds the table
 * where the change affects it, then calls adopt, which refreshes what the ticks read.
 */
#include "engine/shift_voice.h"

#include "engine/shift_voice_run.h"

#include <cstring>
#include <limits>

ShiftVoice::ShiftVoice(InBank)
{
    resetPositions();
}

ShiftVoice::ShiftVoice()
    : ownWindow(std::make_unique<WindowTable>()), ownRing(kRingBytes), delayLine(ownRing.doublesAt(0))
{
    ownWindow->build(settings.grainLength, settings.shape());
    adopt(settings, ownWindow.get());
    resetPositions();
}

ShiftVoice::~ShiftVoice() = default;

void ShiftVoice::adopt(const VoiceSettings& newSettings, const WindowTable* table)
{
    settings = newSettings;
    window = table ? table->entries() : nullptr;
    ratio = settings.ratio;
    pitchUp = settings.pitchUp;
    grain = static_cast<double>(settings.grainLength);
    feedbackGain = settings.feedbackGain;
    stepInverse = 1.0 / ratio;
    const double drift = ratio >= 1.0 ? ratio - 1.0 : 1.0 - ratio;
    // At ratio 0.5 the drift is 0.5 and its inverse 2, so 100 slots of room less the margin of 2
    // give 196 ticks. At ratio 1 the delay stands still, hence infinity.
    driftInverse = drift > 0.0 ? 1.0 / drift : std::numeric_limits<double>::infinity();
}

// Head B starts a full grain behind the write index and head A half a grain: a grain of 1001 gives
// delays of 1001 and 500.
void ShiftVoice::resetPositions()
{
    const std::int32_t g = settings.grainLength;
    writeIndex = g;
    headB = 0.0;
    headA = static_cast<double>(g - g / 2);
}

void ShiftVoice::clearHistory()
{
    // An empty range also keeps memset away from a null delayLine, since a voice without storage
    // never ticks.
    if (dirtyLow < dirtyHigh)
        std::memset(delayLine + dirtyLow, 0, sizeof(double) * static_cast<std::size_t>(dirtyHigh - dirtyLow));
    dirtyLow = kTableSize;
    dirtyHigh = 0;
    lastOutput = 0.0;
    resetPositions();
}

void ShiftVoice::setGrainSize(double milliseconds)
{
    VoiceSettings next = settings;
    next.setGrainSize(milliseconds);
    ownWindow->build(next.grainLength, next.shape());
    adopt(next, ownWindow.get());
    // Only the positions restart; the delay line keeps its samples.
    resetPositions();
}

void ShiftVoice::setSampleRate(double hz)
{
    VoiceSettings next = settings;
    next.setRate(hz);
    if (next.rate == settings.rate)
        return;
    ownWindow->build(next.grainLength, next.shape());
    adopt(next, ownWindow.get());
    resetPositions();
}

void ShiftVoice::setWindow(std::int32_t type)
{
    VoiceSettings next = settings;
    next.setWindow(type);
    ownWindow->build(next.grainLength, next.shape());
    adopt(next, ownWindow.get());
}

void ShiftVoice::setPitch(double semitones)
{
    VoiceSettings next = settings;
    next.setPitch(semitones);
    adopt(next, ownWindow.get());
}

void ShiftVoice::setFeedback(double percent)
{
    VoiceSettings next = settings;
    next.setFeedback(percent);
    adopt(next, ownWindow.get());
}

void ShiftVoice::clear() { clearHistory(); }

double ShiftVoice::tick(double input)
{
    if (!valid())
        return 0.0;
    double sum = 0.0;
    // One sample is fewer than kShortestStretch, so it goes through the full rules.
    VoiceRun<FastStretch>::runEither(*this, &input, &sum, 1);
    return lastOutput;
}
