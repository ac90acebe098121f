#include "reference_voice_bank.h"

#include <cmath>

void ReferenceVoiceBank::setNumVoices(std::int32_t count)
{
    numVoices = (count >= 0 && count <= kMaxVoices) ? count : 0;
    if (numVoices % 2 != 0)
        numVoices -= 1;
    setPitch(pitch);
}

void ReferenceVoiceBank::setGrainSize(double milliseconds)
{
    for (std::int32_t i = 0; i < numVoices; ++i)
        voices[i].setGrainSize(milliseconds);
}

void ReferenceVoiceBank::setWindow(std::int32_t type)
{
    for (std::int32_t i = 0; i < numVoices; ++i)
        voices[i].setWindow(type);
}

void ReferenceVoiceBank::setFeedback(double percent)
{
    for (std::int32_t i = 0; i < numVoices; ++i)
        voices[i].setFeedback(percent);
}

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
    if (newSpread >= 0.0 && newSpread <= 1.0)
        spread = newSpread;
}

void ReferenceVoiceBank::setSampleRate(double hz)
{
    if (!(hz > 0.0) || !std::isfinite(hz) || hz == sampleRate)
        return;
    sampleRate = hz;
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
    const double mixL = (1.0 - s) * sumR + s * sumL;
    const double mixR = (1.0 - s) * sumL + s * sumR;
    *outLeft = static_cast<float>(mixL * wet + xL * dry);
    *outRight = static_cast<float>(mixR * wet + xR * dry);
}
