// The plain form of the voice bank, the reference for the engine's: one frame at a time,
// every setter applied at once. Beside the bank as first written, the sample rate reaches
// every voice and suspend clears every voice's history; a voice switched on takes the grain
// size, window and feedback last given while it was off.
#pragma once

#include "reference_shift_voice.h"

#include <cstdint>
#include <optional>

class ReferenceVoiceBank {
public:
    static constexpr std::int32_t kMaxVoices = 8;

    ReferenceVoiceBank() = default;
    virtual ~ReferenceVoiceBank() = default;
    ReferenceVoiceBank(const ReferenceVoiceBank&) = delete;
    ReferenceVoiceBank& operator=(const ReferenceVoiceBank&) = delete;

    void setNumVoices(std::int32_t count);
    void setGrainSize(double milliseconds);
    void setWindow(std::int32_t type);
    void setPitch(double semitones);
    void setFeedback(double percent);
    void setDryWet(double percentWet);
    void setSpread(double newSpread);
    void setSampleRate(double hz);
    void suspend();

    // Audio thread: one stereo frame. Both inputs are read before either output is written,
    // so the outputs may alias the inputs.
    void processFrame(const float* inLeft, const float* inRight, float* outLeft, float* outRight);

    std::int32_t getNumVoices() const { return numVoices; }
    double getPitch() const { return pitch; }
    double getDry() const { return dry; }
    double getWet() const { return wet; }
    double getSpread() const { return spread; }
    double getSampleRate() const { return sampleRate; }
    const ReferenceShiftVoice& voice(std::int32_t i) const { return voices[i]; }

private:
    void bringUpToDate(ReferenceShiftVoice& voice) const;

    std::int32_t numVoices = 2;
    double pitch = 0.0;
    double dry = 0.0;
    double wet = 0.0;
    double spread = 0.0;
    double sampleRate = 44100.0;
    // The last values that took effect (a grain size below 1 ms and a window type below 1
    // change no setting); empty until one came.
    std::optional<double> grainMs;
    std::optional<std::int32_t> windowType;
    std::optional<double> feedbackPercent;
    ReferenceShiftVoice voices[kMaxVoices];
};
