// The effect as every plug-in format shares it: the parameters the host reads back, the
// eight programs, the handover of changes to the voice bank it holds inline, the sample loop
// and the texts. It knows no plug-in format: each format is a thin adapter that turns its
// host's calls into these.
//
// Threads: parameter, program, sample-rate and suspend calls may come from any thread, the
// host's audio thread included (automation), and none of them ever waits for another. Each
// stores what the host reads back (normalised values, the current program's values, physical
// values) at once, then only tries the settings lock. The holder applies its own change to the
// bank, then every change that others queued meanwhile, in queue order; a setter that finds
// the lock taken queues its change and tries the lock once more, so the holder or that retry
// applies it. The bank's audio side takes the latest settings over at the start of the next
// block; process never touches the lock. The price of never waiting: the holder does the work
// of what it finds queued, so a cheap change made on the audio thread may build another
// thread's window table (up to about 100 microseconds at 300 ms grains).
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

#include <atomic>
#include <cstdint>
#include <mutex>

struct GrainShiftCoreTestAccess;

class GrainShiftCore {
public:
    using Output = VoiceBank::Output;

    static constexpr const char* kEffectName = "Veltrana";
    static constexpr const char* kVendorName = "Kelvaro";
    static constexpr std::size_t kQueuedChanges = 1024;
    // Host texts of values: 8 characters and the terminator.
    static constexpr int kValueTextSize = 9;

    // Start values in every parameter, program 0 current, 44,100 Hz.
    GrainShiftCore();
    ~GrainShiftCore();
    GrainShiftCore(const GrainShiftCore&) = delete;
    GrainShiftCore& operator=(const GrainShiftCore&) = delete;

    // False when the core's memory could not be had (its programs, or the storage of its
    // engine): the format refuses the instance.
    bool valid() const { return programs != nullptr && bank.valid(); }

    // Any thread: a normalised value, stored as given (read back exactly) and mapped.
    void setParameter(std::int32_t index, float normalised);
    // Any thread: a physical value (an LV2 port, a plain value), clamped into the parameter's
    // range, passed to the engine as it is; read back as the normalised value that gives it.
    void setPhysical(std::int32_t index, double physical);
    float getParameter(std::int32_t index) const;     // any thread; 0 outside the table
    double physicalValue(std::int32_t index) const;   // any thread; 0 outside the table

    // Programs; any thread. An index outside 0 to 7 changes nothing and returns false.
    bool setProgram(std::int32_t program);
    std::int32_t getProgram() const { return currentProgram.load(); }
    void setProgramName(const char* name);
    // text: GrainShiftProgram::kNameSize bytes.
    void getProgramName(char* text);
    bool getProgramNameIndexed(std::int32_t index, char* text);
    bool copyProgram(std::int32_t destination);
    float programValue(std::int32_t program, std::int32_t index) const;  // 0 outside the table
    // Replaces a stored program's values (normalised, taken as they are) and name without
    // making it current; for formats that restore every program from saved state.
    bool storeProgram(std::int32_t program, const float* values, const char* name);

    // Host texts; any thread. text: kValueTextSize bytes.
    void getParameterDisplay(std::int32_t index, char* text) const;
    // The host-text number format: 8 characters for every value (cut, never rounded).
    static void formatValue(float value, char* text);

    // Any thread: how long the output may go on after the input stops, in frames. With
    // feedback the voices ring for as long as they like; without, a grain has left the delay
    // line after its length.
    static constexpr std::uint32_t kEndlessTail = 0xFFFFFFFFu;
    static constexpr std::uint32_t kGrainTail = 262144;
    std::uint32_t tailFrames() const { return physicalValue(kFeedback) != 0.0 ? kEndlessTail : kGrainTail; }

    // Any thread; hosts send it with processing stopped. Not a positive finite rate: ignored.
    void setSampleRate(double rate);
    // Any thread: processing stops; the voices forget what they played.
    void suspend();

    // Audio thread: frames stereo frames; the outputs are overwritten or added to and may be
    // the inputs. Null channels or a count below 1 process nothing.
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, std::int32_t frames,
                 Output output);

    // Read access for tests and diagnostics, on a thread that no audio call or setter runs
    // beside: the engine with the latest settings taken over, and the programs.
    const VoiceBank& getBank();
    const GrainShiftProgram* getPrograms() const { return programs; }

private:
    friend struct GrainShiftCoreTestAccess;

    // One host call as the bank receives it, in physical units.
    struct Change {
        enum class Kind : std::int32_t { parameter, program, sampleRate, suspend };
        Kind kind = Kind::parameter;
        std::int32_t index = 0;                 // parameter: its index
        double values[kNumParameters] = {};     // parameter: [0]; program: all eight; sample rate: [0]
    };

    void storeReadBack(std::int32_t index, float normalised, double physical);
    void submitParameter(std::int32_t index, double physical);
    void submit(const Change& change);
    void submitWhenFull(const Change& change);
    void drainAndUnlock();
    void applyQueued();
    void apply(const Change& change);
    void applyParameter(std::int32_t index, double physical);

    // Stored by the setters at once, read on any thread.
    std::atomic<float> values[kNumParameters] = {};
    std::atomic<double> physical[kNumParameters] = {};
    std::atomic<std::int32_t> currentProgram{0};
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
