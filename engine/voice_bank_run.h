// The bank's block loop, for each instruction-set version to instantiate with its own
// stretch (see shift_voice_run.h for why each keeps a copy of its own). Private to the engine.
#pragma once

#include "engine/shift_voice_run.h"
#include "engine/voice_bank.h"

template <typename Stretch>
struct BankRun {
    static constexpr std::int32_t kFrames = 256;  // frames per pass of the voices over a block

    // The voices run one after another over a stretch of frames, each with its state in
    // registers. Each side's sum still adds the voices in index order, frame by frame, so the
    // result is that of the frame-by-frame loop. Inputs are copied first, so the outputs may
    // alias them.
    template <VoiceBank::Output Mode>
    static VELTRANA_ALWAYS_INLINE void block(VoiceBank& bank, const float* inLeft, const float* inRight,
                                             float* outLeft, float* outRight, std::int32_t frames)
    {
        alignas(32) double xL[kFrames];
        alignas(32) double xR[kFrames];
        alignas(32) double sumL[kFrames];
        alignas(32) double sumR[kFrames];
        const std::int32_t active = bank.live.numVoices;
        const double s = bank.live.spread;
        const double keep = 1.0 - s;
        const double wet = bank.live.wet;
        const double dry = bank.live.dry;

        for (std::int32_t start = 0; start < frames; start += kFrames) {
            const std::int32_t n = frames - start < kFrames ? frames - start : kFrames;
            for (std::int32_t i = 0; i < n; ++i) {
                xL[i] = inLeft[start + i];
                xR[i] = inRight[start + i];
                sumL[i] = 0.0;
                sumR[i] = 0.0;
            }
            for (std::int32_t v = 0; v < active; v += 2) {
                VoiceRun<Stretch>::runEither(bank.voices[v], xL, sumL, n);
                VoiceRun<Stretch>::runEither(bank.voices[v + 1], xR, sumR, n);
            }
            for (std::int32_t i = 0; i < n; ++i) {
                const double mixL = keep * sumR[i] + s * sumL[i];
                const double mixR = keep * sumL[i] + s * sumR[i];
                const float left = static_cast<float>(mixL * wet + xL[i] * dry);
                const float right = static_cast<float>(mixR * wet + xR[i] * dry);
                if constexpr (Mode == VoiceBank::Output::replace) {
                    outLeft[start + i] = left;
                    outRight[start + i] = right;
                } else {
                    outLeft[start + i] += left;
                    outRight[start + i] += right;
                }
            }
        }
    }

    static VELTRANA_ALWAYS_INLINE void process(VoiceBank& bank, const float* inLeft, const float* inRight,
                                               float* outLeft, float* outRight, std::int32_t frames,
                                               VoiceBank::Output output)
    {
        if (output == VoiceBank::Output::replace)
            block<VoiceBank::Output::replace>(bank, inLeft, inRight, outLeft, outRight, frames);
        else
            block<VoiceBank::Output::add>(bank, inLeft, inRight, outLeft, outRight, frames);
    }
};
