/*
 * Runs voices in pairs, the even ones fed from the left input and the odd ones from the right,
 * then blends the two sums by spread and mixes in the dry signal. Most settings reach only the
 * running voices; the bank remembers the last effective ones and setNumVoices passes them to
 * voices as they come on. Sample rate and suspend go to all voices at once.
 */
#include "reference_voice_bank.h"

#include <bit>
#include <cmath>

void ReferenceVoiceBank::setNumVoices(std::int32_t count)
{
    const std::int32_t before = numVoices;
    // Counts out of range become 0 and odd ones round down, so 9 gives 0 and 7 gives 6;
    // processFrame relies on whole pairs.
    numVoices = (count >= 0 && count <= kMaxVoices) ? count : 0;
    if (numVoices % 2 != 0)
        numVoices -= 1;
    for (std::int32_t i = before; i < numVoices; ++i)
        bringUpToDate(voices[i]);
    // Each voice's transposition depends on the number of pairs, so a new count changes those
    // already running too.
    setPitch(pitch);
}

// Sets only what differs, because setting even the same grain size would restart the voice's
// positions.
void ReferenceVoiceBank::bringUpToDate(ReferenceShiftVoice& voice) const
{
    if (windowType && voice.getWindowType() != *windowType)
        voice.setWindow(*windowType);
    if (grainMs && std::bit_cast<std::uint64_t>(voice.getGrainSize()) != std::bit_cast<std::uint64_t>(*grainMs))
        voice.setGrainSize(*grainMs);
    if (feedbackPercent && std::bit_cast<std::uint64_t>(voice.getFeedbackGain()) !=
                               std::bit_cast<std::uint64_t>(*feedbackPercent * 0.01))
        voice.setFeedback(*feedbackPercent);
}

void ReferenceVoiceBank::setGrainSize(double milliseconds)
{
    if (milliseconds >= 1.0)
        grainMs = milliseconds;
    for (std::int32_t i = 0; i < numVoices; ++i)
        voices[i].setGrainSize(milliseconds);
}

void ReferenceVoiceBank::setWindow(std::int32_t type)
{
    if (type >= 1)
        windowType = type;
    for (std::int32_t i = 0; i < numVoices; ++i)
        voices[i].setWindow(type);
}

void ReferenceVoiceBank::setFeedback(double percent)
{
    feedbackPercent = percent;
    for (std::int32_t i = 0; i < numVoices; ++i)
        voices[i].setFeedback(percent);
}

// Pairs get opposite pitches, shrinking by an equal step with the sign alternating: 12 semitones
// on 8 voices gives 12/-12, -9/9, 6/-6, -3/3.
void ReferenceVoiceBank::setPitch(double semitones)
{
    pitch = semitones;
    if (numVoices < 1)
        return;
    const double pairs = numVoices * 0.5;
    const double step = semitones / pairs;
    double magnitude = semitones;
    double sign = 1.0;
    for (std::int32_t k = 0; k < numVoices / 2; ++k) {
        voices[2 * k].setPitch(sign * magnitude);
        voices[2 * k + 1].setPitch(-(sign * magnitude));
        magnitude = magnitude - step;
        sign = (k % 2 == 0) ? -1.0 : 1.0;  // (-1) to the power k+1
    }
}

void ReferenceVoiceBank::setDryWet(double percentWet)
{
    wet = percentWet * 0.01;
    dry = 1.0 - wet;
}

void ReferenceVoiceBank::setSpread(double newSpread)
{
    // NaN fails both comparisons, so the old spread stays.
    if (newSpread >= 0.0 && newSpread <= 1.0)
        spread = newSpread;
}

void ReferenceVoiceBank::setSampleRate(double hz)
{
    if (!(hz > 0.0) || !std::isfinite(hz) || hz == sampleRate)
        return;
    sampleRate = hz;
    // Voices that are off are included, since bringUpToDate does not carry the rate.
    for (ReferenceShiftVoice& v : voices)
        v.setSampleRate(hz);
}

void ReferenceVoiceBank::suspend()
{
    for (ReferenceShiftVoice& v : voices)
        v.clear();
}

void ReferenceVoiceBank::processFrame(const float* inLeft, const float* inRight, float* outLeft, float* outRight)
{
    const double xL = *inLeft;
    const double xR = *inRight;
    double sumL = 0.0;
    double sumR = 0.0;
    for (std::int32_t i = 0; i < numVoices; i += 2) {
        sumL += voices[i].tick(xL);
        sumR += voices[i + 1].tick(xR);
    }
    const double s = spread;
    // A spread of 1 keeps each side's voices on their own side, 0 swaps the sides and 0.5 gives
    // both the same mix.
    const double mixL = (1.0 - s) * sumR + s * sumL;
    const double mixR = (1.0 - s) * sumL + s * sumR;
    *outLeft = static_cast<float>(mixL * wet + xL * dry);
    *outRight = static_cast<float>(mixR * wet + xR * dry);
}
