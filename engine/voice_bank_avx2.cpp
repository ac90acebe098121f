// The block loop compiled for AVX2 (this file alone is built with -mavx2): the same
// operations in the same order as the baseline, in the wider instructions' encoding.
#include "engine/block_kernels.h"
#include "engine/voice_bank_run.h"

void avx2Block(VoiceBank& bank, const float* inLeft, const float* inRight, float* outLeft, float* outRight,
               std::int32_t frames, VoiceBank::Output output)
{
    BankRun<FastStretch>::process(bank, inLeft, inRight, outLeft, outRight, frames, output);
}
