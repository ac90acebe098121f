/*
 * Converts milliseconds, semitones and percent into the stored grain length, pitch ratio and gain.
 * Size and rate changes share one conversion, so either order of the two calls ends in the same
 * length.
 */
#include "engine/voice_settings.h"

#include <cmath>

namespace {

std::int32_t grainLengthFor(double milliseconds, double rate)
{
    const double samples = milliseconds * rate * 0.001;
    // Compared while still a double, since casting a value beyond the int32 range is undefined.
    if (samples > static_cast<double>(VoiceSettings::kMaxGrain))
        return VoiceSettings::kMaxGrain;
    // Only a rate far below any audio rate gets here with less than one sample.
    return samples < 1.0 ? 1 : static_cast<std::int32_t>(samples);
}

}  // namespace

void VoiceSettings::setGrainSize(double milliseconds)
{
    // NaN fails this comparison too, so both fields stay as they were.
    if (milliseconds >= 1.0) {
        grainMs = milliseconds;
        grainLength = grainLengthFor(milliseconds, rate);
    }
}

void VoiceSettings::setRate(double hz)
{
    if (!(hz > 0.0) || !std::isfinite(hz))
        return;
    rate = hz;
    grainLength = grainLengthFor(grainMs, rate);
}

void VoiceSettings::setWindow(std::int32_t type)
{
    if (type >= 1)
        windowType = type;
}

void VoiceSettings::setPitch(double semitones)
{
    if (std::isnan(semitones))
        return;
    if (semitones > kMaxSemitones)
        semitones = kMaxSemitones;
    else if (semitones < -kMaxSemitones)
        semitones = -kMaxSemitones;
    // The factor is 1/12: 12 semitones give 2.0, -12 give 0.5.
    ratio = std::pow(2.0, semitones * 0.08333333333333333);
    pitchUp = ratio >= 1.0;
}

void VoiceSettings::setFeedback(double percent) { feedbackGain = percent * 0.01; }
