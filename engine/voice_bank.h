// The engine the effect drives: eight shift voices as four left/right pairs, the
// distribution of one total transposition over the running pairs, the stereo spread
// and the dry/wet mix. Physical units only.
//
// Settings and audio are kept apart. The setters work on a model of the settings (what the
// voices are set to, which voices have been reset, the window table each voice reads) and
// publish a copy of it; the audio side takes over the latest copy at the start of a block.
// Setters between two blocks compose: a voice's table depends only on its final grain length
// and shape, and its positions only on its last reset, so the latest copy is all the audio
// side needs. A new window is given by the setter's thread to a table that no copy in use
// refers to, and filled in by the audio side: before each block the entries its voices' read
// heads can reach during it, and a share of the rest, so that no block pays for a whole
// window (hosts send changes on the audio thread too). The audio side never allocates, frees
// or waits.
//
// The delay lines and the window tables (about 34 MiB) are one block of zeroed pages that
// the bank takes from the system when it is made and gives back when it goes, wherever the
// bank itself lives. Pages become resident as they are first written: a delay line as its
// voice runs (one page every 512 samples, until it has gone round once), a window table over
// the entries of the grains built in it. A voice that never runs costs no resident memory.
// Pages are not handed back while the bank lives: a voice switched off keeps its delay line
// to go on from when it is switched on again, a suspend's clearing is done by the audio side
// (which makes no system call), and the setter side cannot see when the audio side is done
// with a delay line, so handing its pages back there could race a voice switched back on.
#pragma once

#include "engine/shift_voice.h"
#include "engine/voice_settings.h"
#include "engine/window_table.h"
#include "engine/zeroed_pages.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <utility>

template <typename Stretch>
struct BankRun;

class VoiceBank {
public:
    static constexpr std::int32_t kMaxVoices = 8;
    // The tables in use: at most one per pair (the two voices of a pair always get the same
    // settings) in the model and in the audio side's copy, and one to build into. A handed-over
    // copy that the audio side has not taken yet is taken back when its tables are needed.
    static constexpr std::int32_t kWindowTables = 2 * (kMaxVoices / 2) + 1;

    // When a setter's change reaches the voices: before the setter returns (one thread does
    // everything), or at the start of the next processBlock, processFrame or receive (setters
    // on one thread, audio on another).
    enum class Delivery { immediate, nextBlock };
    enum class Output { replace, add };
    enum class Kernel { baseline, avx2 };

    explicit VoiceBank(Delivery delivery = Delivery::immediate);
    virtual ~VoiceBank();
    VoiceBank(const VoiceBank&) = delete;
    VoiceBank& operator=(const VoiceBank&) = delete;

    // False when the system refused the bank's storage. Such a bank runs no voice (every
    // count becomes 0), so it only mixes the dry signal; whoever makes it should give up.
    bool valid() const { return storage.valid(); }

    // Settings: any thread, one call at a time (the caller serialises them); never waits for
    // the audio side.
    void setNumVoices(std::int32_t count);
    void setGrainSize(double milliseconds);
    void setWindow(std::int32_t type);
    void setPitch(double semitones);
    void setFeedback(double percent);
    void setDryWet(double percentWet);
    void setSpread(double newSpread);
    // Grain lengths follow the rate: every voice converts its last grain size again and is
    // reset, as after setGrainSize. A rate that is not a positive finite number, or the
    // present one, changes nothing.
    void setSampleRate(double hz);
    // Clears every voice's history (delay line, last output, positions as after a grain
    // reset), so processing that starts again never replays old audio or feedback.
    void suspend();

    // Audio thread: one stereo frame. Both inputs are read before either output is written,
    // so the outputs may alias the inputs.
    void processFrame(const float* inLeft, const float* inRight, float* outLeft, float* outRight);
    // Audio thread: `frames` stereo frames, exactly as that many processFrame calls; the
    // outputs are overwritten or added to. Outputs may alias the inputs frame for frame.
    void processBlock(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                      std::int32_t frames, Output output);
    // Audio thread, or any thread while no audio is processed: takes over the latest settings.
    void receive();

    // The settings in force on the audio side, and its voices: read on the audio thread, or on
    // any thread while no audio is processed (after receive for the latest settings).
    std::int32_t getNumVoices() const { return live.numVoices; }
    double getPitch() const { return slots[front].pitch; }
    double getDry() const { return live.dry; }
    double getWet() const { return live.wet; }
    double getSpread() const { return live.spread; }
    double getSampleRate() const { return slots[front].sampleRate; }
    // A voice's window is complete when it is read here.
    const ShiftVoice& voice(std::int32_t i) const
    {
        completeWindow(i);
        return voices[i];
    }

    // The block loop comes in a baseline version and, behind a check of the processor, one
    // for AVX2; both give the same bits. Tests and benchmarks may pick one.
    static bool wideKernelAvailable();
    void selectKernel(Kernel kernel);
    using BlockKernel = void (*)(VoiceBank&, const float*, const float*, float*, float*, std::int32_t, Output);

private:
    template <typename Stretch>
    friend struct BankRun;

    struct Snapshot {
        std::int32_t numVoices = 2;
        double pitch = 0.0;
        double dry = 0.0;
        double wet = 0.0;
        double spread = 0.0;
        double sampleRate = 44100.0;
        std::uint32_t clears = 0;                    // suspend calls so far
        std::uint32_t resets[kMaxVoices] = {};       // grain resets of each voice so far
        VoiceSettings voices[kMaxVoices];
        const WindowTable* windows[kMaxVoices] = {};
    };
    struct Live {
        std::int32_t numVoices = 2;
        double dry = 0.0;
        double wet = 0.0;
        double spread = 0.0;
    };

    // Setter side.
    void bringUpToDate(std::int32_t voice);
    void distributePitch(double semitones);
    void resetVoice(std::int32_t i);
    const WindowTable* windowFor(const VoiceSettings& settings);
    WindowTable* freeTable(std::int32_t grainLength, WindowShape shape, const Snapshot* const* inUse,
                           std::int32_t copies);
    std::int32_t recallPending();
    void publish();

    // Audio side.
    void adopt(const Snapshot& snapshot);
    void fillWindows(std::int32_t frames);
    void completeWindow(std::int32_t voice) const;

    // The block: each voice's delay line, then the window tables, each on pages of its own.
    static constexpr std::size_t kStorageBytes =
        kMaxVoices * ShiftVoice::kRingBytes + kWindowTables * WindowTable::kBytes;
    static double* ringAt(const ZeroedPages& block, std::int32_t voice)
    {
        return block.doublesAt(static_cast<std::size_t>(voice) * ShiftVoice::kRingBytes);
    }
    static double* tableAt(const ZeroedPages& block, std::size_t table)
    {
        return block.doublesAt(kMaxVoices * ShiftVoice::kRingBytes + table * WindowTable::kBytes);
    }
    template <std::size_t... Table>
    static std::array<WindowTable, sizeof...(Table)> tablesIn(const ZeroedPages& block, std::index_sequence<Table...>)
    {
        return {WindowTable(tableAt(block, Table))...};
    }

    static constexpr std::uint32_t kFresh = 4;       // the pending copy has not been taken yet
    static constexpr std::uint32_t kSlotMask = 3;

    // Audio side: written and read by the audio thread only.
    Live live;
    BlockKernel kernel = nullptr;
    std::int32_t front = 0;                          // the copy in force
    std::uint32_t appliedClears = 0;
    std::uint32_t appliedResets[kMaxVoices] = {};
    WindowTable* liveTables[kMaxVoices] = {};       // the tables of the copy in force, filled in here
    bool windowsFilled = true;                       // every running voice's table is complete

    const Delivery delivery;
    // The copy handed over last and whether it is new: the setter side exchanges its finished
    // copy in (or takes a new one back), the audio side exchanges its old one for a new one.
    // Padded rather than aligned, so that the line it sits on holds nothing else: an
    // over-aligned bank would need the allocator's aligned path for the whole effect.
    char padBefore[64] = {};
    std::atomic<std::uint32_t> pending{1};
    char padAfter[64] = {};
    // Three copies: the setter side writes only slots[back], the audio side reads only
    // slots[front], and the third is the pending one.
    Snapshot slots[3];

    // Setter side: written and read under the caller's serialisation only.
    std::int32_t back = 2;
    Snapshot model;
    // The grain size, window and feedback as the running voices were last given them, also
    // while none runs: what a voice switched on later takes. A voice that was never given a
    // value agrees with it already, having the same start settings.
    VoiceSettings given;

    ZeroedPages storage{kStorageBytes};
    // Given their windows by the setter side while no copy in use refers to them; filled in by
    // the audio side while the copy in force does (also by a reader of voice(), when no audio
    // is processed); read by the voices.
    std::array<WindowTable, kWindowTables> tables = tablesIn(storage, std::make_index_sequence<kWindowTables>());
    ShiftVoice voices[kMaxVoices] = {
        ShiftVoice(ShiftVoice::InBank{}), ShiftVoice(ShiftVoice::InBank{}), ShiftVoice(ShiftVoice::InBank{}),
        ShiftVoice(ShiftVoice::InBank{}), ShiftVoice(ShiftVoice::InBank{}), ShiftVoice(ShiftVoice::InBank{}),
        ShiftVoice(ShiftVoice::InBank{}), ShiftVoice(ShiftVoice::InBank{})};
};
