// The effect the host talks to: maps the host's normalised parameters to the engine's
// physical units, keeps the eight programs, answers the host's text requests and runs
// the sample loop through the voice bank it holds inline.
//
// Threads: parameter, program, sample-rate and suspend calls may come from any thread and
// are serialised among themselves by one lock, which process and processReplacing never
// take: a setter may wait for another setter, never for audio, and audio never waits. Each
// stores what the host reads back (normalised values, programs, physical values) at once
// and hands its change to the bank, whose audio side takes the latest settings over at the
// start of the next block.
#pragma once

#include "effect/grain_shift_program.h"
#include "effect/parameters.h"
#include "engine/voice_bank.h"
#include "vst2/audioeffectx.h"

#include <atomic>
#include <mutex>

class GrainShiftEffect : public AudioEffectX {
public:
    static constexpr VstInt32 kUniqueId = 'V' | ('t' << 8) | ('R' << 16) | ('a' << 24);  // bytes V, t, R, a

    explicit GrainShiftEffect(audioMasterCallback audioMaster);
    ~GrainShiftEffect() override;

    void setParameter(VstInt32 index, float value) override;  // any thread
    float getParameter(VstInt32 index) override;              // any thread
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;           // audio thread
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;  // audio thread

    // Programs; any thread.
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool copyProgram(VstInt32 destination) override;

    // Host texts; any thread.
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 canDo(char* text) override;
    VstInt32 getGetTailSize() override;

    void setSampleRate(float rate) override;  // any thread; hosts send it with processing stopped
    void suspend() override;                  // any thread; processing stops
    void resume() override;                   // any thread

    // Read access for tests and diagnostics, on a thread that no audio call or setter runs
    // beside: the engine with the latest settings taken over, and the programs.
    const VoiceBank& getBank();
    const GrainShiftProgram* getPrograms() const { return programs; }
    double physicalValue(VstInt32 index) const;  // any thread

private:
    void applyParameter(VstInt32 index, float value);
    void runSampleLoop(float** inputs, float** outputs, VstInt32 sampleFrames, VoiceBank::Output output);

    // Written by the setters (under settingsLock), read on any thread.
    std::atomic<float> values[kNumParameters] = {};
    std::atomic<std::int32_t> voiceCount{0};
    std::atomic<double> grainSize{0.0};
    std::atomic<std::int32_t> windowIndex{0};
    std::atomic<double> coarse{0.0};
    std::atomic<double> fine{0.0};
    std::atomic<double> feedback{0.0};
    std::atomic<double> wet{0.0};
    std::atomic<double> spread{0.0};
    // Written and read under settingsLock (the records, and curProgram where it is written).
    GrainShiftProgram* programs = nullptr;
    // Serialises the setters and the program operations among themselves; the sample loop
    // never takes it.
    std::mutex settingsLock;
    // Setters hand changes over under settingsLock; the audio thread processes.
    VoiceBank bank{VoiceBank::Delivery::nextBlock};
};

// The library-wide flag raised when an effect's editor could not be allocated; never lowered.
bool libraryOutOfMemory();
void raiseLibraryOutOfMemory();

// The entry's work: ask the host's version, create one effect, refuse it when memory ran out.
AEffect* createGrainShiftEffect(audioMasterCallback audioMaster);
