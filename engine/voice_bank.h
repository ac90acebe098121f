// The engine the effect drives: eight shift voices as four left/right pairs, the
// distribution of one total transposition over the running pairs, the stereo spread
// and the dry/wet mix. Physical units only.
#pragma once

#include "engine/shift_voice.h"

#include <cstdint>

class VoiceBank {
public:
    static constexpr std::int32_t kMaxVoices = 8;

    VoiceBank() = default;
    virtual ~VoiceBank() = default;
    VoiceBank(const VoiceBank&) = delete;
    VoiceBank& operator=(const VoiceBank&) = delete;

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
    const ShiftVoice& voice(std::int32_t i) const { return voices[i]; }

private:
    std::int32_t numVoices = 2;
    double pitch = 0.0;
    double dry = 0.0;
    double wet = 0.0;
    double spread = 0.0;
    double sampleRate = 44100.0;
    ShiftVoice voices[kMaxVoices];
};
