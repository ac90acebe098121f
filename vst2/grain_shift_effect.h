// The VST 2 plug-in: our AudioEffectX around the shared core. It turns the host's calls into
// the core's, tells the editor what changed, and answers what only VST 2 asks (the record's
// flags, the entry's version check, the base's text buffers).
//
// Threads as the core has them: parameter, program, sample-rate and suspend calls may come
// from any thread and never wait for one another.
#pragma once

#include "effect/grain_shift_core.h"
#include "vst2/audioeffectx.h"

class GrainShiftEffect : public AudioEffectX {
public:
    static constexpr VstInt32 kUniqueId = 'V' | ('t' << 8) | ('R' << 16) | ('a' << 24);  // bytes V, t, R, a
    static constexpr std::size_t kQueuedChanges = GrainShiftCore::kQueuedChanges;

    explicit GrainShiftEffect(audioMasterCallback audioMaster);
    ~GrainShiftEffect() override;

    void setParameter(VstInt32 index, float value) override;  // any thread
    float getParameter(VstInt32 index) override;              // any thread
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;           // audio thread
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;  // audio thread

    // Programs; any thread.
    void setProgram(VstInt32 program) override;
    VstInt32 getProgram() override;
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
    // The host-text number format (8 characters, cut, never rounded).
    void float2string(float value, char* text) { GrainShiftCore::formatValue(value, text); }

    void setSampleRate(float rate) override;  // any thread; hosts send it with processing stopped
    void suspend() override;                  // any thread; processing stops
    void resume() override;                   // any thread

    // Read access for tests and diagnostics, as the core gives it.
    GrainShiftCore& getCore() { return core; }
    const VoiceBank& getBank() { return core.getBank(); }
    const GrainShiftProgram* getPrograms() const { return core.getPrograms(); }
    double physicalValue(VstInt32 index) const { return core.physicalValue(index); }          // any thread
    float programValue(VstInt32 program, VstInt32 index) const { return core.programValue(program, index); }

private:
    // Any thread: the editor follows the value the core now holds.
    void tellEditor(VstInt32 index, float value);

    GrainShiftCore core;
};

// The library-wide flag raised when an effect's editor could not be allocated; never lowered.
bool libraryOutOfMemory();
void raiseLibraryOutOfMemory();

// The entry's work: ask the host's version, create one effect, refuse it when memory ran out.
AEffect* createGrainShiftEffect(audioMasterCallback audioMaster);
