// The effect the host talks to: maps the host's normalised parameters to the engine's
// physical units, keeps the eight programs, answers the host's text requests and runs
// the sample loop through the voice bank it holds inline.
#pragma once

#include "effect/grain_shift_program.h"
#include "effect/parameters.h"
#include "engine/voice_bank.h"
#include "vst2/audioeffectx.h"

class GrainShiftEffect : public AudioEffectX {
public:
    static constexpr VstInt32 kUniqueId = 'V' | ('t' << 8) | ('R' << 16) | ('a' << 24);  // bytes V, t, R, a

    explicit GrainShiftEffect(audioMasterCallback audioMaster);
    ~GrainShiftEffect() override;

    void setParameter(VstInt32 index, float value) override;  // any thread
    float getParameter(VstInt32 index) override;              // any thread
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;           // audio thread
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;  // audio thread

    // Programs; UI thread unless the host says otherwise.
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

    void setSampleRate(float rate) override;  // UI thread, processing stopped
    void suspend() override;                  // UI thread
    void resume() override;                   // UI thread

    // Read access to the engine and the programs, for tests and diagnostics.
    const VoiceBank& getBank() const { return bank; }
    const GrainShiftProgram* getPrograms() const { return programs; }
    double physicalValue(VstInt32 index) const;

private:
    template <typename Frame>
    void runSampleLoop(float** inputs, float** outputs, VstInt32 sampleFrames, Frame&& storeFrame);

    float values[kNumParameters] = {};
    std::int32_t voiceCount = 0;
    double grainSize = 0.0;
    std::int32_t windowIndex = 0;
    double coarse = 0.0;
    double fine = 0.0;
    double feedback = 0.0;
    double wet = 0.0;
    double spread = 0.0;
    GrainShiftProgram* programs = nullptr;
    VoiceBank bank;
};

// The library-wide flag raised when an effect's editor could not be allocated; never lowered.
bool libraryOutOfMemory();
void raiseLibraryOutOfMemory();

// The entry's work: ask the host's version, create one effect, refuse it when memory ran out.
AEffect* createGrainShiftEffect(audioMasterCallback audioMaster);
