// The bypass switch as the listener hears it: a linear cross-fade between the effect's output
// and its input over a few milliseconds, in either direction, so that switching never clicks.
// Fully on or off, the output is exactly one of the two. Audio thread, but for setSampleRate,
// which comes with processing stopped.
#pragma once

#include <cstdint>

class BypassFade {
public:
    static constexpr double kFadeSeconds = 0.005;

    void setSampleRate(double rate)
    {
        if (rate > 0.0)
            step = 1.0 / (kFadeSeconds * rate);
    }
    void setBypassed(bool on) { target = on ? 1.0 : 0.0; }
    // The fade's end at once, for a fresh start (activation) where no sound is playing.
    void finish() { gain = target; }
    bool fading() const { return gain != target; }

    // out = effect * (1 - g) + input * g with g moving towards the target; the outputs may be
    // the inputs.
    void mix(const float* inLeft, const float* inRight, const float* wetLeft, const float* wetRight, float* outLeft,
             float* outRight, std::int32_t frames)
    {
        for (std::int32_t i = 0; i < frames; ++i) {
            if (gain != target)
                gain = gain < target ? (gain + step < target ? gain + step : target)
                                     : (gain - step > target ? gain - step : target);
            if (gain == 0.0) {
                outLeft[i] = wetLeft[i];
                outRight[i] = wetRight[i];
            } else if (gain == 1.0) {
                outLeft[i] = inLeft[i];
                outRight[i] = inRight[i];
            } else {
                const double l = wetLeft[i] * (1.0 - gain) + inLeft[i] * gain;
                const double r = wetRight[i] * (1.0 - gain) + inRight[i] * gain;
                outLeft[i] = static_cast<float>(l);
                outRight[i] = static_cast<float>(r);
            }
        }
    }

private:
    double target = 0.0;
    double gain = 0.0;
    double step = 1.0 / (kFadeSeconds * 44100.0);
};
