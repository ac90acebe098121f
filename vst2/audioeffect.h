// Our base for VST 2 effects: owns the AEffect record the host sees, turns every host
// request into a virtual call and answers what an effect does not override with the
// interface's customary defaults. Thread labels: "audio" is the host's processing
// thread, "UI" its user-interface thread, "any" either.
#pragma once

#include "vst2/aeffect.h"
#include "vst2/aeffeditor.h"

#include <atomic>

class AudioEffect {
public:
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect();

    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    AEffect* getAeffect() { return &cEffect; }
    static AudioEffect* fromAeffect(AEffect* e) { return static_cast<AudioEffect*>(e->object); }

    // Any thread. The editor base registers itself here; the effect then owns it.
    void setEditor(AEffEditor* newEditor);
    AEffEditor* getEditor() const { return editor; }

    // Host -> effect (reached through the record and the dispatcher).
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    virtual void open() {}   // UI thread; some hosts send effOpen twice, so it must stay idempotent
    virtual void close() {}  // UI thread, right before deletion
    virtual void setParameter(VstInt32, float) {}  // any thread
    virtual float getParameter(VstInt32) { return 0.0f; }  // any thread
    // Any thread: reports a user gesture as automation after applying it.
    virtual void setParameterAutomated(VstInt32 index, float value);
    virtual void process(float**, float**, VstInt32) {}            // audio thread
    virtual void processReplacing(float**, float**, VstInt32) {}   // audio thread
    virtual void setProgram(VstInt32 program) { curProgram = program; }  // any thread
    virtual VstInt32 getProgram() { return curProgram; }                  // any thread
    virtual void setProgramName(char*) {}
    virtual void getProgramName(char* name) { *name = 0; }
    virtual void getParameterLabel(VstInt32, char*) {}
    virtual void getParameterDisplay(VstInt32, char*) {}
    virtual void getParameterName(VstInt32, char*) {}
    virtual void setSampleRate(float rate) { sampleRate = rate; }  // any thread; processing stopped
    virtual void setBlockSize(VstInt32 size) { blockSize = size; }
    virtual void suspend() {}
    virtual void resume() {}
    virtual VstIntPtr getChunk(void**, bool) { return 0; }
    virtual VstIntPtr setChunk(void*, VstInt32, bool) { return 0; }

    // Record setup, called from constructors.
    void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    void setNumInputs(VstInt32 n) { cEffect.numInputs = n; }
    void setNumOutputs(VstInt32 n) { cEffect.numOutputs = n; }
    void canProcessReplacing(bool state) { setFlag(effFlagsCanReplacing, state); }
    void programsAreChunks(bool state) { setFlag(effFlagsProgramChunks, state); }
    void hasEditor(bool state) { setFlag(effFlagsHasEditor, state); }
    void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }

    float getSampleRate() const { return sampleRate; }  // any thread
    VstInt32 getBlockSize() const { return blockSize; }
    audioMasterCallback getAudioMaster() const { return audioMaster; }

    // Effect -> host.
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    VstInt32 getMasterVersion();

    // Fills dst (capacity bytes, terminator included) with as much of src as fits.
    static void copyText(char* dst, const char* src, int capacity);

protected:
    void setFlag(VstInt32 flag, bool state);

    // Written by a host request on one thread and read on others (the editor, a host's
    // automation thread), hence atomic.
    std::atomic<float> sampleRate{44100.0f};
    VstInt32 blockSize = 1024;
    VstInt32 numPrograms;
    VstInt32 numParams;
    std::atomic<VstInt32> curProgram{0};
    AEffEditor* editor = nullptr;
    audioMasterCallback audioMaster;
    AEffect cEffect;
};
