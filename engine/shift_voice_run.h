// The per-sample rules of a shift voice, over a run of samples with the voice's state held
// in locals. Included by the voice and by the bank's block loop, whose instruction-set
// versions each carry their own inline copy; every version computes the same operations in
// the same order, so all of them give the same bits.
#pragma once

#include "engine/shift_voice.h"

namespace shift_voice_detail {

// The interpolated read at a position that is never negative, where truncation toward zero
// is the floor.
inline double readAt(const double* table, double position)
{
    const std::int32_t i = static_cast<std::int32_t>(position);
    const double f = position - static_cast<double>(i);
    return table[i] * (1.0 - f) + table[i + 1] * f;
}

}  // namespace shift_voice_detail

template <bool PitchUp>
inline void ShiftVoice::run(const double* __restrict input, double* __restrict sums, std::int32_t n)
{
    using shift_voice_detail::readAt;
    constexpr double L = static_cast<double>(kRingSlots);
    double* const ring = delayLine;
    const double* const win = window;
    const double r = ratio;
    const double G = grain;
    const double jumpBack = G + 1.0;
    const double gain = feedbackGain;
    double a = headA;
    double b = headB;
    double last = lastOutput;
    std::int32_t w = writeIndex;
    const std::int32_t firstWritten = w;
    bool ringWrapped = false;

    for (std::int32_t i = 0; i < n; ++i) {
        if (w >= kRingSlots) {
            w = 0;
            ringWrapped = true;
        }
        const bool aWrapped = a >= L;
        if (aWrapped)
            a = a - L;
        const bool bWrapped = b >= L;
        if (bWrapped)
            b = b - L;

        const double written = gain * last + input[i];
        ring[w] = written;
        if (w == 0)
            ring[kRingSlots] = written;  // the guard slot lets a read between the last slot and slot 0 blend them
        const double W = static_cast<double>(w);

        double tapA;
        double tapB;
        if constexpr (PitchUp) {
            // A head that has passed the write position is set back by one grain and one slot;
            // that includes a head that passed it while wrapping at the end of the ring.
            if ((W < a && a - r < W) || (aWrapped && (a + L) - r < W))
                a = a - jumpBack;
            if ((W < b && b - r < W) || (bWrapped && (b + L) - r < W))
                b = b - jumpBack;
            // At the largest grain one ring may not be enough to bring a head back into it.
            if (a < 0.0)
                a = a + L;
            if (a < 0.0)
                a = a + L;
            if (b < 0.0)
                b = b + L;
            if (b < 0.0)
                b = b + L;
            const double delayA = a <= W ? W - a : W + L - a;
            const double delayB = b <= W ? W - b : W + L - b;
            tapA = readAt(ring, a) * readAt(win, delayA);
            tapB = readAt(ring, b) * readAt(win, delayB);
        } else {
            // A head more than a grain behind moves one grain closer; head A exactly at the
            // write position counts as a full ring behind, head B as not behind at all.
            const double refA = W > a ? W : W + L;
            if (refA - a > G)
                a = a + G;
            const bool aJumpWrapped = a >= L;
            if (aJumpWrapped)
                a = a - L;
            double delayA = refA - a;
            if (aJumpWrapped)
                delayA = delayA - L;
            tapA = readAt(ring, a) * readAt(win, delayA);

            const double refB = b <= W ? W : W + L;
            if (refB - b > G)
                b = b + G;
            const bool bJumpWrapped = b >= L;
            if (bJumpWrapped)
                b = b - L;
            double delayB = refB - b;
            if (bJumpWrapped)
                delayB = delayB - L;
            tapB = readAt(ring, b) * readAt(win, delayB);
        }

        // The limit bounds the feedback loop; a sum that is not a number becomes -4.0.
        const double out = tapB + tapA;
        last = out > 4.0 ? 4.0 : (out >= -4.0 ? out : -4.0);
        sums[i] += last;

        a = a + r;
        w = w + 1;
        b = b + r;
    }

    headA = a;
    headB = b;
    lastOutput = last;
    writeIndex = w;
    if (ringWrapped) {
        dirtyLow = 0;
        dirtyHigh = kTableSize;
    } else if (n > 0) {
        dirtyLow = firstWritten < dirtyLow ? firstWritten : dirtyLow;
        dirtyHigh = w > dirtyHigh ? w : dirtyHigh;
    }
}

inline void ShiftVoice::runEither(const double* input, double* sums, std::int32_t n)
{
    if (pitchUp)
        run<true>(input, sums, n);
    else
        run<false>(input, sums, n);
}
