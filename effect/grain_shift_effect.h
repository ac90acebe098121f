// The effect the host talks to: maps the host's normalised parameters to the engine's
// physical units, keeps the eight programs, answers the host's text requests and runs
// the sample loop through the voice bank it holds inline.
//
// Threads: parameter, program, sample-rate and suspend calls may come from any thread, the
// host's audio thread included (automation), and none of them ever waits for another. Each
// stores what the host reads back (normalised values, the current program's values, physical
// values) at once, then only tries the settings lock. The holder applies its own change to the
// bank, then every change that others queued meanwhile, in queue order; a setter that finds
// the lock taken queues its change and tries the lock once more, so the holder or that retry
// applies it. The bank's audio side takes the latest settings over at the start of the next
// block; process and processReplacing never touch the lock. The price of never waiting: the
// holder does the work of what it finds queued, so a cheap change made on the audio thread
// may build another thread's window table (up to about 100 microseconds at 300 ms grains).
//
// A full queue (1,024 changes waiting behind one holder: a storm from several threads while a
// window table is built) makes the setter spin, trying the lock and the queue, for about
// 100 microseconds, and only then wait for the lock: the one case in which a setter waits.
//
// Two threads that change the same parameter in the same instant leave the engine with the
// one applied last and the read-back with the one stored last; these may differ until the
// parameter changes again. Calls that follow one another, on one thread or across threads,
// always agree.
#pragma once

#include "effect/change_queue.h"
#include "effect/grain_shift_program.h"
#include "effect/parameters.h"
#include "engine/voice_bank.h"
#include "vst2/audioeffectx.h"

#include <atomic>
#include <mutex>

struct GrainShiftEffectTestAccess;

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
    double physicalValue(VstInt32 index) const;              // any thread
    float programValue(VstInt32 program, VstInt32 index) const;  // any thread; 0 outside the table

    static constexpr std::size_t kQueuedChanges = 1024;

private:
    friend struct GrainShiftEffectTestAccess;

    // One host call as the bank receives it.
    struct Change {
        enum class Kind : std::int32_t { parameter, program, sampleRate, suspend };
        Kind kind = Kind::parameter;
        std::int32_t index = 0;               // parameter: its index
        float values[kNumParameters] = {};    // parameter: [0]; program: all eight; sample rate: [0]
    };

    void storeReadBack(VstInt32 index, float value);
    void submit(const Change& change);
    void submitWhenFull(const Change& change);
    void drainAndUnlock();
    void applyQueued();
    void apply(const Change& change);
    void applyParameter(VstInt32 index, float value);
    void runSampleLoop(float** inputs, float** outputs, VstInt32 sampleFrames, VoiceBank::Output output);

    // Stored by the setters at once, read on any thread.
    std::atomic<float> values[kNumParameters] = {};
    std::atomic<std::int32_t> voiceCount{0};
    std::atomic<double> grainSize{0.0};
    std::atomic<std::int32_t> windowIndex{0};
    std::atomic<double> coarse{0.0};
    std::atomic<double> fine{0.0};
    std::atomic<double> feedback{0.0};
    std::atomic<double> wet{0.0};
    std::atomic<double> spread{0.0};
    // The records' values are read and written through std::atomic_ref on any thread; their
    // names only under programNamesLock.
    GrainShiftProgram* programs = nullptr;
    std::mutex programNamesLock;
    // Held by the one setter that applies changes to the bank; only ever tried, but for a
    // setter that finds the queue full.
    SetterLock settingsLock;
    // The changes that setters left for the holder of settingsLock.
    ChangeQueue<Change, kQueuedChanges> queuedChanges;
    // Under settingsLock: the pitch parts as last applied, which the pitch is made of (the
    // stored coarse and fine may already hold a change still waiting in the queue).
    double appliedCoarse = 0.0;
    double appliedFine = 0.0;
    // Setters apply changes under settingsLock; the audio thread processes.
    VoiceBank bank{VoiceBank::Delivery::nextBlock};
};

// The library-wide flag raised when an effect's editor could not be allocated; never lowered.
bool libraryOutOfMemory();
void raiseLibraryOutOfMemory();

// The entry's work: ask the host's version, create one effect, refuse it when memory ran out.
AEffect* createGrainShiftEffect(audioMasterCallback audioMaster);
