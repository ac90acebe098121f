// The versions of the bank's block loop, one per instruction set, each in a translation
// unit of its own compiled for that set. Private to the engine.
#pragma once

#include "engine/voice_bank.h"

void baselineBlock(VoiceBank& bank, const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                   std::int32_t frames, VoiceBank::Output output);

#if defined(VELTRANA_ENGINE_AVX2)
// Only on a processor with AVX2 (VoiceBank checks once, at construction).
void avx2Block(VoiceBank& bank, const float* inLeft, const float* inRight, float* outLeft, float* outRight,
               std::int32_t frames, VoiceBank::Output output);
#endif
