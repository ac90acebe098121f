// The core's sound through the bypass fade, rendered in stretches that fit the object's own
// buffers, for the formats with a bypass switch. Audio thread, but for setSampleRate and
// finish, which come with processing stopped.
#pragma once

#include "effect/bypass_fade.h"
#include "effect/grain_shift_core.h"

#include <cstdint>

class BypassRender {
public:
    // Frames the core renders at once into the object's buffers.
    static constexpr std::int32_t kChunkFrames = 256;

    void setSampleRate(double rate) { fade.setSampleRate(rate); }
    void setBypassed(bool on) { fade.setBypassed(on); }
    void finish() { fade.finish(); }

    // frames stereo frames of the core's sound mixed with the input into the outputs, which
    // may be the inputs. Null inputs play silence.
    void render(GrainShiftCore& core, const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                std::int32_t frames);

private:
    BypassFade fade;
    float wetLeft[kChunkFrames] = {};
    float wetRight[kChunkFrames] = {};
};
