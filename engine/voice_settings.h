// What a voice is set to, as opposed to where it is: everything its setters change and
// nothing that a tick moves. The setters' rules are written here once, for a voice on its
// own and for the bank, which keeps the settings of all eight voices apart from the audio.
#pragma once

#include "engine/window_table.h"

#include <cstdint>

struct VoiceSettings {
    static constexpr std::int32_t kMaxGrain = 262143;    // the ring's length: no delay may exceed it
    static constexpr double kMaxSemitones = 120.0;       // keeps every head step far below one ring length

    double rate = 44100.0;        // Hz by which milliseconds become samples
    double grainMs = 20.0;        // the last grain size accepted, applied again when the rate changes
    std::int32_t grainLength = 882;
    std::int32_t windowType = 1;
    double ratio = 1.0;
    bool pitchUp = true;
    double feedbackGain = 0.0;

    // The grain length in samples for `milliseconds` at `rate`; a size below 1 ms, or not a
    // number, keeps the length. The caller rebuilds the window and resets the positions.
    void setGrainSize(double milliseconds);
    // A rate that is not a positive finite number is ignored; otherwise the last grain size is
    // converted again at the new rate (the caller rebuilds and resets as for setGrainSize).
    void setRate(double hz);
    // A type below 1 keeps the stored one; the caller rebuilds the window all the same.
    void setWindow(std::int32_t type);
    // A transposition that is not a number keeps the ratio; one beyond ten octaves is held there.
    void setPitch(double semitones);
    void setFeedback(double percent);

    WindowShape shape() const { return windowType == 2 ? WindowShape::squaredCosine : WindowShape::triangle; }
};
