// One mono delay-line pitch-shifting voice: two read heads moving through a circular
// delay line at the playback ratio, each weighted by a window looked up by its delay,
// so that the heads are silent at the moment they jump back or forward by one grain.
// Physical units only: milliseconds, a window type, semitones, percent.
#pragma once

#include <cstdint>

class ShiftVoice {
public:
    static constexpr std::int32_t kRingSlots = 262143;   // slots of the ring; the write index wraps here
    static constexpr std::int32_t kTableSize = 262144;   // the ring plus one guard slot (a copy of slot 0)
    static constexpr std::int32_t kMaxGrain = kRingSlots;
    static constexpr double kMaxSemitones = 120.0;       // keeps every head step far below one ring length

    ShiftVoice();
    virtual ~ShiftVoice() = default;
    ShiftVoice(const ShiftVoice&) = delete;
    ShiftVoice& operator=(const ShiftVoice&) = delete;

    void setGrainSize(double milliseconds);
    void setWindow(std::int32_t type);
    void setPitch(double semitones);
    void setFeedback(double percent);
    double tick(double input);

    // Read access for tests and diagnostics.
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
