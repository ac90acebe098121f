// The plain form of the shift voice, kept as the reference that the engine's fast form must
// match to the last bit: every step of a tick written out in order, the window rebuilt in
// full on every setter. Beside the voice as first written it has the corners the engine
// settles: grain sizes at the set sample rate, a clear of the history, and a pitch-up head
// caught when it passes the write position while wrapping at the end of the ring.
#pragma once

#include <cstdint>

class ReferenceShiftVoice {
public:
    static constexpr std::int32_t kRingSlots = 262143;   // slots of the ring; the write index wraps here
    static constexpr std::int32_t kTableSize = 262144;   // the ring plus one guard slot (a copy of slot 0)
    static constexpr std::int32_t kMaxGrain = kRingSlots;
    static constexpr double kMaxSemitones = 120.0;       // keeps every head step far below one ring length

    ReferenceShiftVoice();
    virtual ~ReferenceShiftVoice() = default;
    ReferenceShiftVoice(const ReferenceShiftVoice&) = delete;
    ReferenceShiftVoice& operator=(const ReferenceShiftVoice&) = delete;

    void setGrainSize(double milliseconds);
    void setWindow(std::int32_t type);
    void setPitch(double semitones);
    void setFeedback(double percent);
    void setSampleRate(double hz);
    void clear();
    double tick(double input);

    // Read access for tests and diagnostics.
    double getGrainSize() const { return grainMs; }
    std::int32_t getGrainLength() const { return grainLength; }
    std::int32_t getWindowType() const { return windowType; }
    std::int32_t getWriteIndex() const { return writeIndex; }
    double getHeadA() const { return headA; }
    double getHeadB() const { return headB; }
    double getRatio() const { return ratio; }
    bool isPitchUp() const { return pitchUp; }
    double getFeedbackGain() const { return feedbackGain; }
    double getLastOutput() const { return lastOutput; }
    double windowAt(std::int32_t i) const { return windowTable[i]; }
    double delayAt(std::int32_t i) const { return delayLine[i]; }

private:
    void buildTriangleWindow();
    void buildSquaredCosineWindow();
    void resetPositions();
    static double readInterpolated(const double* table, double position);

    double rate = 44100.0;
    double grainMs = 20.0;
    std::int32_t grainLength = 0;
    std::int32_t windowType = 1;
    std::int32_t writeLimit = kRingSlots;
    double feedbackGain = 0.0;
    std::int32_t writeIndex = 0;
    double writePosition = 0.0;
    double headA = 0.0;
    double headB = 0.0;
    double ratio = 1.0;
    double ringLength = static_cast<double>(kRingSlots);
    double lastOutput = 0.0;
    bool pitchUp = true;
    double delayLine[kTableSize] = {};
    // One zero entry past the table: a head exactly at the write position in pitch-down mode
    // reads the window at a delay of one full ring, whose upper neighbour is that entry.
    double windowTable[kTableSize + 1] = {};
};
