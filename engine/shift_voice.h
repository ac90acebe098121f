// One mono delay-line pitch-shifting voice: two read heads moving through a circular
// delay line at the playback ratio, each weighted by a window looked up by its delay,
// so that the heads are silent at the moment they jump back or forward by one grain.
// Physical units only: milliseconds, a window type, semitones, percent.
//
// A voice on its own owns its window table and its delay line and is driven through the
// setters below from one thread. Inside a VoiceBank the bank owns the settings, the tables
// and the delay lines and hands them to the voice; such a voice is only read from outside
// the bank. Delay lines are zeroed pages from the system, made resident only as the voice
// writes them.
#pragma once

#include "engine/voice_settings.h"
#include "engine/window_table.h"

#include <cstdint>
#include <memory>

class VoiceBank;
template <typename Stretch>
struct VoiceRun;

class ShiftVoice {
public:
    static constexpr std::int32_t kRingSlots = 262143;   // slots of the ring; the write index wraps here
    static constexpr std::int32_t kTableSize = 262144;   // the ring plus one guard slot (a copy of slot 0)
    static constexpr std::int32_t kMaxGrain = VoiceSettings::kMaxGrain;
    static constexpr double kMaxSemitones = VoiceSettings::kMaxSemitones;

    static constexpr std::size_t kRingBytes = ZeroedPages::wholePages(kTableSize * sizeof(double));

    ShiftVoice();
    virtual ~ShiftVoice();
    ShiftVoice(const ShiftVoice&) = delete;
    ShiftVoice& operator=(const ShiftVoice&) = delete;

    // A voice on its own: one thread, between ticks.
    void setGrainSize(double milliseconds);
    void setWindow(std::int32_t type);
    void setPitch(double semitones);
    void setFeedback(double percent);
    // Converts the last grain size again at the new rate, as setGrainSize would; a rate that is
    // not a positive finite number, or the present one, changes nothing.
    void setSampleRate(double hz);
    // Clears the history: delay line, last output, and the positions as after a grain reset.
    void clear();
    // A voice whose storage the system refused returns 0.0 and keeps no history.
    double tick(double input);
    bool valid() const { return delayLine && window; }

    // Read access for tests and diagnostics.
    std::int32_t getGrainLength() const { return settings.grainLength; }
    std::int32_t getWindowType() const { return settings.windowType; }
    double getSampleRate() const { return settings.rate; }
    std::int32_t getWriteIndex() const { return writeIndex; }
    double getHeadA() const { return headA; }
    double getHeadB() const { return headB; }
    double getRatio() const { return settings.ratio; }
    bool isPitchUp() const { return settings.pitchUp; }
    double getFeedbackGain() const { return settings.feedbackGain; }
    double getLastOutput() const { return lastOutput; }
    double windowAt(std::int32_t i) const { return window[i]; }
    const double* windowEntries() const { return window; }  // voices that share a table give the same address
    double delayAt(std::int32_t i) const { return delayLine[i]; }

private:
    friend class VoiceBank;
    template <typename Stretch>
    friend struct VoiceRun;
    struct InBank {};
    explicit ShiftVoice(InBank);

    // Takes over settings and a table that stay unchanged while the voice ticks (none for a
    // bank without storage, whose voices never tick).
    void adopt(const VoiceSettings& newSettings, const WindowTable* table);
    void resetPositions();
    void clearHistory();

    // Hot state, read and written by every tick, kept together.
    const double* window = nullptr;
    double headA = 0.0;
    double headB = 0.0;
    double ratio = 1.0;
    double grain = 0.0;          // the grain length as a real number
    double stepInverse = 1.0;    // 1 / ratio, and 1 / |ratio - 1| (infinite at ratio 1): how
    double driftInverse = 0.0;   // many ticks a head needs to cover a distance, for the run's plan
    double feedbackGain = 0.0;
    double lastOutput = 0.0;     // the previous output after the limit of plus or minus 4.0
    std::int32_t writeIndex = 0;
    bool pitchUp = true;

    // The extent of the delay line written since it was last cleared, so a clear costs what
    // was used. A voice that wrapped has written it all.
    std::int32_t dirtyLow = kTableSize;
    std::int32_t dirtyHigh = 0;

    VoiceSettings settings;                      // what the voice was last set to
    std::unique_ptr<WindowTable> ownWindow;      // a voice on its own; null inside a bank
    ZeroedPages ownRing;                         // a voice on its own; empty inside a bank
    double* delayLine = nullptr;                 // kTableSize zeroed slots at first
};
