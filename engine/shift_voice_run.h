// The per-sample rules of a shift voice over a run of samples, with the voice's state in
// locals. Private to the engine: the voice's own tick and each instruction-set version of
// the bank's block loop include it, and every version computes the same operations in the
// same order, so all of them give the same bits.
//
// Most ticks cannot meet any of the rules' rare events: the write index or a head wrapping
// at the end of the ring, a head jumping by a grain, a head's delay changing form as it
// passes the write position. Before each stretch the run works out, with a margin of two
// slots, how many ticks are certain to meet none, and runs those through a loop without the
// tests, which also reads both heads in one pair of lanes. The arithmetic is the same in
// both loops; only tests known to fail are left out. Near an event the ticks go through the
// full rules one at a time.
//
// Everything here but the VoiceRun template sits in an unnamed namespace, and VoiceRun is
// only instantiated with those types: each translation unit, compiled for its instruction
// set, keeps its own copy, and no copy built for a wider set can stand in for another's.
#pragma once

#include "engine/shift_voice.h"

#if defined(__SSE2__) || defined(__x86_64__)
#include <emmintrin.h>
#endif

#if defined(__GNUC__)
#define VELTRANA_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define VELTRANA_ALWAYS_INLINE inline
#endif

namespace {

constexpr double kRingLength = static_cast<double>(ShiftVoice::kRingSlots);
constexpr double kPlanMargin = 2.0;   // slots kept between a head and any event a stretch skips
constexpr std::int32_t kShortestStretch = 8;  // shorter ones go through the full rules

// The interpolated read at a position that is never negative, where truncation toward zero
// is the floor.
VELTRANA_ALWAYS_INLINE double readAt(const double* table, double position)
{
    const std::int32_t i = static_cast<std::int32_t>(position);
    const double f = position - static_cast<double>(i);
    return table[i] * (1.0 - f) + table[i + 1] * f;
}

// The limit that bounds the feedback loop; a sum that is not a number becomes -4.0.
VELTRANA_ALWAYS_INLINE double limited(double out) { return out > 4.0 ? 4.0 : (out >= -4.0 ? out : -4.0); }

// Ticks that a distance shrinking by 1 / `inverse` per tick needs to come within the margin;
// zero when it is there already.
VELTRANA_ALWAYS_INLINE double ticksFor(double room, double inverse)
{
    const double t = (room - kPlanMargin) * inverse;
    return t > 0.0 ? t : 0.0;
}

VELTRANA_ALWAYS_INLINE double smaller(double x, double y) { return x < y ? x : y; }

// A voice's moving state while it runs.
struct Heads {
    double a;
    double b;
    double last;
    std::int32_t w;
};

// What a stretch needs besides the heads: the delay of head A is (w + offsetA) - a, and
// likewise for B, with an offset of 0 or one ring.
struct StretchPlan {
    double* ring;
    const double* window;
    double ratio;
    double gain;
    std::int32_t offsetA;
    std::int32_t offsetB;
};

// The stretch one tick at a time, for processors without two-lane arithmetic.
struct ScalarStretch {
    static VELTRANA_ALWAYS_INLINE void run(const StretchPlan& p, Heads& h, const double* __restrict input,
                                           double* __restrict sums, std::int32_t from, std::int32_t to)
    {
        double a = h.a;
        double b = h.b;
        double last = h.last;
        std::int32_t w = h.w;
        double baseA = static_cast<double>(w + p.offsetA);
        double baseB = static_cast<double>(w + p.offsetB);
        for (std::int32_t i = from; i < to; ++i) {
            p.ring[w] = p.gain * last + input[i];
            const double tapA = readAt(p.ring, a) * readAt(p.window, baseA - a);
            const double tapB = readAt(p.ring, b) * readAt(p.window, baseB - b);
            last = limited(tapB + tapA);
            sums[i] += last;
            a = a + p.ratio;
            w = w + 1;
            b = b + p.ratio;
            baseA = baseA + 1.0;
            baseB = baseB + 1.0;
        }
        h = {a, b, last, w};
    }
};

#if defined(__SSE2__) || defined(__x86_64__)
// The two slot numbers of a conversion; positions and delays are never negative, so they
// read as unsigned numbers.
VELTRANA_ALWAYS_INLINE void splitSlots(__m128i slots, std::uint32_t& first, std::uint32_t& second)
{
#if defined(__x86_64__)
    const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(slots));
    first = static_cast<std::uint32_t>(both);
    second = static_cast<std::uint32_t>(both >> 32);
#else
    first = static_cast<std::uint32_t>(_mm_cvtsi128_si32(slots));
    second = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(slots, 1)));
#endif
}

// Both heads in one pair of lanes: one conversion gives both heads' slots and fractions, one
// both delays', and each table's interpolated reads for both heads are the lower neighbours
// times (1 - f) plus the upper ones times f, lane by lane: the same products and sums as the
// scalar read, in the same order.
struct PairedStretch {
    static VELTRANA_ALWAYS_INLINE void run(const StretchPlan& p, Heads& h, const double* __restrict input,
                                           double* __restrict sums, std::int32_t from, std::int32_t to)
    {
        __m128d heads = _mm_set_pd(h.b, h.a);
        __m128d bases = _mm_set_pd(static_cast<double>(h.w + p.offsetB), static_cast<double>(h.w + p.offsetA));
        const __m128d step = _mm_set1_pd(p.ratio);
        const __m128d one = _mm_set1_pd(1.0);
        const __m128d lowest = _mm_set_sd(-4.0);
        const __m128d highest = _mm_set_sd(4.0);
        double* const ring = p.ring;
        const double* const window = p.window;
        double last = h.last;
        std::int32_t w = h.w;
#pragma GCC unroll 2
        for (std::int32_t i = from; i < to; ++i) {
            ring[w] = p.gain * last + input[i];
            const __m128d delays = _mm_sub_pd(bases, heads);
            const __m128i headSlots = _mm_cvttpd_epi32(heads);
            const __m128i delaySlots = _mm_cvttpd_epi32(delays);
            const __m128d headFractions = _mm_sub_pd(heads, _mm_cvtepi32_pd(headSlots));
            const __m128d delayFractions = _mm_sub_pd(delays, _mm_cvtepi32_pd(delaySlots));
            const __m128d headRests = _mm_sub_pd(one, headFractions);
            const __m128d delayRests = _mm_sub_pd(one, delayFractions);
            std::uint32_t ia, ib, ja, jb;
            splitSlots(headSlots, ia, ib);
            splitSlots(delaySlots, ja, jb);
            // Lower neighbours of both heads in one register, upper ones in another.
            const __m128d ringLow = _mm_loadh_pd(_mm_load_sd(ring + ia), ring + ib);
            const __m128d ringHigh = _mm_loadh_pd(_mm_load_sd(ring + ia + 1), ring + ib + 1);
            const __m128d winLow = _mm_loadh_pd(_mm_load_sd(window + ja), window + jb);
            const __m128d winHigh = _mm_loadh_pd(_mm_load_sd(window + ja + 1), window + jb + 1);
            const __m128d samples = _mm_add_pd(_mm_mul_pd(ringLow, headRests), _mm_mul_pd(ringHigh, headFractions));
            const __m128d weights = _mm_add_pd(_mm_mul_pd(winLow, delayRests), _mm_mul_pd(winHigh, delayFractions));
            const __m128d taps = _mm_mul_pd(samples, weights);
            const __m128d out = _mm_add_sd(_mm_unpackhi_pd(taps, taps), taps);
            // max keeps its second operand when the first is not a number, so this is the limit.
            last = _mm_cvtsd_f64(_mm_min_sd(_mm_max_sd(out, lowest), highest));
            sums[i] += last;
            heads = _mm_add_pd(heads, step);
            bases = _mm_add_pd(bases, one);
            w = w + 1;
        }
        h.a = _mm_cvtsd_f64(heads);
        h.b = _mm_cvtsd_f64(_mm_unpackhi_pd(heads, heads));
        h.last = last;
        h.w = w;
    }
};
using FastStretch = PairedStretch;
#else
using FastStretch = ScalarStretch;
#endif

}  // namespace

template <typename Stretch>
struct VoiceRun {
    // One tick under the full rules.
    template <bool PitchUp>
    static VELTRANA_ALWAYS_INLINE double fullTick(ShiftVoice& v, Heads& h, bool& ringWrapped, double x)
    {
        constexpr double L = kRingLength;
        const double r = v.ratio;
        const double G = v.grain;
        double a = h.a;
        double b = h.b;
        std::int32_t w = h.w;
        double* const ring = v.delayLine;
        const double* const win = v.window;

        if (w >= ShiftVoice::kRingSlots) {
            w = 0;
            ringWrapped = true;
        }
        const bool aWrapped = a >= L;
        if (aWrapped)
            a = a - L;
        const bool bWrapped = b >= L;
        if (bWrapped)
            b = b - L;

        const double written = v.feedbackGain * h.last + x;
        ring[w] = written;
        if (w == 0)
            ring[ShiftVoice::kRingSlots] = written;  // the guard slot lets a read between the last slot and slot 0 blend them
        const double W = static_cast<double>(w);

        double tapA;
        double tapB;
        if constexpr (PitchUp) {
            // A head that has passed the write position is set back by one grain and one slot;
            // that includes a head that passed it while wrapping at the end of the ring.
            const double jumpBack = G + 1.0;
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

        const double last = limited(tapB + tapA);
        h = {a + r, b + r, last, w + 1};
        return last;
    }

    // How many of the next ticks are certain to meet no event, and the delays' form for them.
    template <bool PitchUp>
    static VELTRANA_ALWAYS_INLINE double plan(const ShiftVoice& v, const Heads& h, StretchPlan& p)
    {
        constexpr double L = kRingLength;
        constexpr double kForever = 1e18;
        const double r = v.ratio;
        const double G = v.grain;
        const double a = h.a;
        const double b = h.b;
        // A stretch never writes slot 0 and ends before the write index wraps, and before
        // either head wraps.
        double ticks = (h.w >= 1 && h.w < ShiftVoice::kRingSlots)
                           ? static_cast<double>(ShiftVoice::kRingSlots - h.w) : 0.0;
        ticks = smaller(ticks, ticksFor(L - a, v.stepInverse));
        ticks = smaller(ticks, ticksFor(L - b, v.stepInverse));
        const double W = static_cast<double>(h.w);
        if constexpr (PitchUp) {
            // Behind the write position the delay shrinks by r - 1 until the head passes it;
            // ahead of it (the write index has wrapped, the head not yet) nothing happens
            // until one of them wraps.
            if (a <= W) {
                p.offsetA = 0;
                ticks = smaller(ticks, r == 1.0 ? kForever : ticksFor(W - a, v.driftInverse));
            } else {
                p.offsetA = ShiftVoice::kRingSlots;
                ticks = smaller(ticks, (a - r) - W >= kPlanMargin ? kForever : 0.0);
            }
            if (b <= W) {
                p.offsetB = 0;
                ticks = smaller(ticks, r == 1.0 ? kForever : ticksFor(W - b, v.driftInverse));
            } else {
                p.offsetB = ShiftVoice::kRingSlots;
                ticks = smaller(ticks, (b - r) - W >= kPlanMargin ? kForever : 0.0);
            }
        } else {
            // The delay grows by 1 - r until it exceeds the grain; a head above the write
            // position (which has wrapped) keeps its form until the write position reaches it.
            if (W > a) {
                p.offsetA = 0;
                ticks = smaller(ticks, ticksFor(G - (W - a), v.driftInverse));
            } else {
                p.offsetA = ShiftVoice::kRingSlots;
                ticks = smaller(ticks, ticksFor(G - ((W + L) - a), v.driftInverse));
                ticks = smaller(ticks, ticksFor(a - W, v.driftInverse));
            }
            if (b <= W) {
                p.offsetB = 0;
                ticks = smaller(ticks, ticksFor(G - (W - b), v.driftInverse));
            } else {
                p.offsetB = ShiftVoice::kRingSlots;
                ticks = smaller(ticks, ticksFor(G - ((W + L) - b), v.driftInverse));
                ticks = smaller(ticks, ticksFor(b - W, v.driftInverse));
            }
        }
        return ticks;
    }

    // Runs `n` ticks (n small enough for the plan's rounding to stay far inside its margin:
    // the bank's runs are at most a few hundred), adding each output to `sums`.
    template <bool PitchUp>
    static VELTRANA_ALWAYS_INLINE void run(ShiftVoice& v, const double* __restrict input, double* __restrict sums,
                                           std::int32_t n)
    {
        Heads h{v.headA, v.headB, v.lastOutput, v.writeIndex};
        const std::int32_t firstWritten = h.w;
        bool ringWrapped = false;
        StretchPlan p{v.delayLine, v.window, v.ratio, v.feedbackGain, 0, 0};
        for (std::int32_t i = 0; i < n;) {
            const std::int32_t left = n - i;
            if (left < kShortestStretch) {
                sums[i] += fullTick<PitchUp>(v, h, ringWrapped, input[i]);
                ++i;
                continue;
            }
            const double ticks = plan<PitchUp>(v, h, p);
            // One tick less than planned covers the rounding of the plan itself.
            const std::int32_t k = ticks - 1.0 < static_cast<double>(left)
                                       ? (ticks >= 1.0 ? static_cast<std::int32_t>(ticks - 1.0) : 0)
                                       : left;
            if (k < kShortestStretch) {
                sums[i] += fullTick<PitchUp>(v, h, ringWrapped, input[i]);
                ++i;
                continue;
            }
            Stretch::run(p, h, input, sums, i, i + k);
            i += k;
        }
        v.headA = h.a;
        v.headB = h.b;
        v.lastOutput = h.last;
        v.writeIndex = h.w;
        if (ringWrapped) {
            v.dirtyLow = 0;
            v.dirtyHigh = ShiftVoice::kTableSize;
        } else if (n > 0) {
            v.dirtyLow = firstWritten < v.dirtyLow ? firstWritten : v.dirtyLow;
            v.dirtyHigh = h.w > v.dirtyHigh ? h.w : v.dirtyHigh;
        }
    }

    static VELTRANA_ALWAYS_INLINE void runEither(ShiftVoice& v, const double* input, double* sums, std::int32_t n)
    {
        if (v.pitchUp)
            run<true>(v, input, sums, n);
        else
            run<false>(v, input, sums, n);
    }
};
