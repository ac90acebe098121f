/*
 * Shifts the pitch of one signal by reading a ring with two heads that move at the pitch ratio
 * while the write index moves one slot per tick. Each tap is weighted by the window at its head's
 * distance behind the write index; the window falls to zero at both ends of a grain, which fades a
 * head out around its jumps. The limited sum is fed back into the ring on the next tick. Changing
 * the grain size or the rate, or clearing, also restarts the write index and heads, while window,
 * pitch and feedback changes leave them where they are.
 */
#include "reference_shift_voice.h"

#include <cstring>

#include <cmath>

namespace {
constexpr double kPi = 3.141592653589793;
}

ReferenceShiftVoice::ReferenceShiftVoice()
{
    rate = 44100.0;
    windowType = 1;
    setGrainSize(20.0);
    setPitch(0.0);
    ringLength = static_cast<double>(kRingSlots);
    writeLimit = kRingSlots;
}

// A size below 1 ms or NaN keeps the old length, yet the window is still rebuilt and the positions
// restart.
void ReferenceShiftVoice::setGrainSize(double milliseconds)
{
    if (milliseconds >= 1.0) {
        grainMs = milliseconds;
        const double samples = milliseconds * rate * 0.001;
        // The limit is tested on the double, since a huge size would not fit the integer cast.
        grainLength = samples > static_cast<double>(kMaxGrain) ? kMaxGrain : static_cast<std::int32_t>(samples);
        if (grainLength < 1)
            grainLength = 1;
    }
    setWindow(windowType);
    resetPositions();
}

void ReferenceShiftVoice::resetPositions()
{
    // Head B starts a full grain behind the write index and head A half a grain: 882 samples give
    // 882, 0 and 441.
    writeIndex = grainLength;
    headB = 0.0;
    headA = static_cast<double>(grainLength - grainLength / 2);
}

void ReferenceShiftVoice::setWindow(std::int32_t type)
{
    if (type >= 1)
        windowType = type;
    if (windowType == 2)
        buildSquaredCosineWindow();
    else
        buildTriangleWindow();
}

// Counts up to the middle and down again, then scales: a grain of 4 gives 0, 0.5, 1, 0.5, and a
// grain of 5 gives 0, 0.4, 0.8, 0.4, 0. Entries past the grain are zeroed so that nothing of a
// longer one remains.
void ReferenceShiftVoice::buildTriangleWindow()
{
    const std::int32_t g = grainLength;
    const std::int32_t h = g / 2;
    double* w = windowTable;
    w[0] = 0.0;
    for (std::int32_t i = 1; i <= h; ++i)
        w[i] = w[i - 1] + 1.0;
    for (std::int32_t i = h + 1; i < g; ++i)
        w[i] = w[i - 1] - 1.0;
    for (std::int32_t i = 0; i < g; ++i)
        w[i] = (2.0 * w[i]) / g;
    for (std::int32_t i = g; i <= kTableSize; ++i)
        w[i] = 0.0;
}

void ReferenceShiftVoice::buildSquaredCosineWindow()
{
    const std::int32_t g = grainLength;
    for (std::int32_t i = 0; i < g; ++i) {
        const double s = std::sin((kPi / g) * i);
        windowTable[i] = s * s;
    }
    for (std::int32_t i = g; i <= kTableSize; ++i)
        windowTable[i] = 0.0;
}

void ReferenceShiftVoice::setPitch(double semitones)
{
    // A transposition that is not a number has no pitch to set; one beyond ten octaves
    // would step a head past a whole ring in one tick.
    if (std::isnan(semitones))
        return;
    if (semitones > kMaxSemitones)
        semitones = kMaxSemitones;
    else if (semitones < -kMaxSemitones)
        semitones = -kMaxSemitones;
    ratio = std::pow(2.0, semitones * 0.08333333333333333);
    pitchUp = ratio >= 1.0;
}

void ReferenceShiftVoice::setFeedback(double percent) { feedbackGain = percent * 0.01; }

void ReferenceShiftVoice::setSampleRate(double hz)
{
    // An unchanged rate returns early, because going on would restart the positions.
    if (!(hz > 0.0) || !std::isfinite(hz) || hz == rate)
        return;
    rate = hz;
    setGrainSize(grainMs);
}

void ReferenceShiftVoice::clear()
{
    std::memset(delayLine, 0, sizeof delayLine);
    lastOutput = 0.0;
    resetPositions();
}

// Reads table[i + 1] even when the fraction is 0, so the table needs an entry past the last whole
// position. Position 2.25 gives 0.75 of entry 2 plus 0.25 of entry 3.
double ReferenceShiftVoice::readInterpolated(const double* table, double position)
{
    const double base = std::floor(position);
    const std::int32_t i = static_cast<std::int32_t>(base);
    const double f = position - base;
    return table[i] * (1.0 - f) + table[i + 1] * f;
}

double ReferenceShiftVoice::tick(double input)
{
    const double L = ringLength;
    const double G = static_cast<double>(grainLength);
    const double r = ratio;

    if (writeIndex >= writeLimit)
        writeIndex = 0;
    bool wrappedA = false;
    bool wrappedB = false;
    if (headA >= L) {
        headA = headA - L;
        wrappedA = true;
    }
    if (headB >= L) {
        headB = headB - L;
        wrappedB = true;
    }

    delayLine[writeIndex] = feedbackGain * lastOutput + input;
    // Lets a head in the last slot interpolate towards slot 0 without wrapping its index.
    if (writeIndex == 0)
        delayLine[kRingSlots] = delayLine[0];

    const double W = static_cast<double>(writeIndex);
    writePosition = W;

    double tapA;
    double tapB;
    if (pitchUp) {
        // headA - r is where the head stood a tick ago, so this detects overtaking the write
        // position. With G = 882, W = 1000 and r = 2, a head at 1001 goes back to 118, a delay of
        // 882, where the window is zero.
        if (W < headA && headA - r < W)
            headA = headA - (G + 1.0);
        else if (wrappedA && (headA + L) - r < W)  // passed the write position while wrapping
            headA = headA - (G + 1.0);
        if (W < headB && headB - r < W)
            headB = headB - (G + 1.0);
        else if (wrappedB && (headB + L) - r < W)
            headB = headB - (G + 1.0);
        // At the largest grain one ring may not be enough to bring a head back into it.
        if (headA < 0.0)
            headA = headA + L;
        if (headA < 0.0)
            headA = headA + L;
        if (headB < 0.0)
            headB = headB + L;
        if (headB < 0.0)
            headB = headB + L;
        const double delayA = headA <= W ? W - headA : W + L - headA;
        const double delayB = headB <= W ? W - headB : W + L - headB;
        tapA = readInterpolated(delayLine, headA) * readInterpolated(windowTable, delayA);
        tapB = readInterpolated(delayLine, headB) * readInterpolated(windowTable, delayB);
    } else {
        {
            // A head exactly at W counts as a full ring behind here, but as no distance behind for
            // head B below.
            const double R = W > headA ? W : W + L;
            if (R - headA > G)
                headA = headA + G;
            bool wrapped = false;
            if (headA >= L) {
                headA = headA - L;
                wrapped = true;
            }
            double D = R - headA;
            // R was chosen before the jump. With W = 840 and G = 882, a head at 262100 jumps and
            // wraps to 839; R - headA is then 262144, and taking off the ring leaves the true
            // delay of 1.
            if (wrapped)
                D = D - L;
            tapA = readInterpolated(delayLine, headA) * readInterpolated(windowTable, D);
        }
        {
            const double R = headB <= W ? W : W + L;
            if (R - headB > G)
                headB = headB + G;
            bool wrapped = false;
            if (headB >= L) {
                headB = headB - L;
                wrapped = true;
            }
            double D = R - headB;
            if (wrapped)
                D = D - L;
            tapB = readInterpolated(delayLine, headB) * readInterpolated(windowTable, D);
        }
    }

    const double out = tapB + tapA;
    // NaN fails both comparisons and is caught by name, so lastOutput is always a number within
    // ±4.
    if (out > 4.0)
        lastOutput = 4.0;
    else if (out < -4.0 || std::isnan(out))
        lastOutput = -4.0;
    else
        lastOutput = out;

    // The heads and write index may rest at or beyond the ring's end between ticks; the next tick
    // wraps them before use.
    headA = headA + r;
    writeIndex = writeIndex + 1;
    headB = headB + r;
    return lastOutput;
}
