/*
 * Each stretch goes through the core into the wet buffers, then through the fade into the outputs,
 * bypassed or not.
 */
#include "effect/bypass_render.h"

namespace {

// What missing inputs play.
const float kSilence[BypassRender::kChunkFrames] = {};

}  // namespace

void BypassRender::render(GrainShiftCore& core, const float* inLeft, const float* inRight, float* outLeft,
                          float* outRight, std::int32_t frames)
{
    // One null channel silences both.
    const bool haveInput = inLeft && inRight;
    for (std::int32_t at = 0; at < frames; at += kChunkFrames) {
        const std::int32_t chunk = frames - at < kChunkFrames ? frames - at : kChunkFrames;
        const float* left = haveInput ? inLeft + at : kSilence;
        const float* right = haveInput ? inRight + at : kSilence;
        // Not straight into the outputs: they may be the inputs, which the fade still reads.
        core.process(left, right, wetLeft, wetRight, chunk, GrainShiftCore::Output::replace);
        fade.mix(left, right, wetLeft, wetRight, outLeft + at, outRight + at, chunk);
    }
}
