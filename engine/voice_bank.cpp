#include "engine/voice_bank.h"

#include "engine/block_kernels.h"
#include "engine/voice_bank_run.h"

#include <bit>
#include <initializer_list>

namespace {

bool processorHasAvx2()
{
#if defined(VELTRANA_ENGINE_AVX2)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

VoiceBank::BlockKernel widestKernel()
{
#if defined(VELTRANA_ENGINE_AVX2)
    if (processorHasAvx2())
        return &avx2Block;
#endif
    return &baselineBlock;
}

}  // namespace

VoiceBank::VoiceBank(Delivery delivery) : delivery(delivery)
{
    kernel = widestKernel();
    for (std::int32_t i = 0; i < kMaxVoices; ++i)
        voices[i].delayLine = ringAt(storage, i);
    if (!valid())
        model.numVoices = 0;
    for (std::int32_t i = 0; i < kMaxVoices; ++i)
        model.windows[i] = windowFor(model.voices[i]);
    for (Snapshot& slot : slots)
        slot = model;
    adopt(slots[front]);
    for (ShiftVoice& v : voices)
        v.resetPositions();
}

VoiceBank::~VoiceBank() = default;

bool VoiceBank::wideKernelAvailable() { return processorHasAvx2(); }

void VoiceBank::selectKernel(Kernel choice)
{
    kernel = choice == Kernel::avx2 ? widestKernel() : &baselineBlock;
}

// ---- Setter side ------------------------------------------------------------------------

void VoiceBank::setNumVoices(std::int32_t count)
{
    std::int32_t n = (count >= 0 && count <= kMaxVoices) ? count : 0;
    if (n % 2 != 0)
        n -= 1;
    const std::int32_t before = model.numVoices;
    model.numVoices = valid() ? n : 0;
    for (std::int32_t i = before; i < model.numVoices; ++i)
        bringUpToDate(i);
    distributePitch(model.pitch);
    publish();
}

void VoiceBank::setGrainSize(double milliseconds)
{
    given.setGrainSize(milliseconds);
    for (std::int32_t i = 0; i < model.numVoices; ++i) {
        model.voices[i].setGrainSize(milliseconds);
        resetVoice(i);
    }
    publish();
}

void VoiceBank::setWindow(std::int32_t type)
{
    given.setWindow(type);
    for (std::int32_t i = 0; i < model.numVoices; ++i) {
        model.voices[i].setWindow(type);
        model.windows[i] = windowFor(model.voices[i]);
    }
    publish();
}

void VoiceBank::setFeedback(double percent)
{
    given.setFeedback(percent);
    for (std::int32_t i = 0; i < model.numVoices; ++i)
        model.voices[i].setFeedback(percent);
    publish();
}

void VoiceBank::setPitch(double semitones)
{
    distributePitch(semitones);
    publish();
}

void VoiceBank::setDryWet(double percentWet)
{
    model.wet = percentWet * 0.01;
    model.dry = 1.0 - model.wet;
    publish();
}

void VoiceBank::setSpread(double newSpread)
{
    if (newSpread >= 0.0 && newSpread <= 1.0) {
        model.spread = newSpread;
        publish();
    }
}

void VoiceBank::setSampleRate(double hz)
{
    VoiceSettings probe = model.voices[0];
    probe.setRate(hz);
    if (probe.rate == model.sampleRate)
        return;
    model.sampleRate = probe.rate;
    given.setRate(hz);
    // Every voice, running or not, so that a voice that starts later has grains of the set length too.
    for (std::int32_t i = 0; i < kMaxVoices; ++i) {
        model.voices[i].setRate(hz);
        resetVoice(i);
    }
    publish();
}

void VoiceBank::suspend()
{
    model.clears += 1;
    publish();
}

// A voice switched on takes what the running voices were given while it was off, as the
// window, grain-size and feedback setters would have given it; one that agrees in all three
// goes on from its frozen state. The table is looked up once, for the final length and shape,
// which is all it depends on.
void VoiceBank::bringUpToDate(std::int32_t i)
{
    VoiceSettings& v = model.voices[i];
    const bool window = v.windowType != given.windowType;
    const bool grain = std::bit_cast<std::uint64_t>(v.grainMs) != std::bit_cast<std::uint64_t>(given.grainMs);
    if (window)
        v.windowType = given.windowType;
    if (grain) {
        v.grainMs = given.grainMs;
        v.grainLength = given.grainLength;
    }
    v.feedbackGain = given.feedbackGain;
    if (grain)
        resetVoice(i);
    else if (window)
        model.windows[i] = windowFor(v);
}

void VoiceBank::distributePitch(double semitones)
{
    model.pitch = semitones;
    if (model.numVoices < 1)
        return;
    const double pairs = model.numVoices * 0.5;
    const double step = semitones / pairs;
    double magnitude = semitones;
    double sign = 1.0;
    for (std::int32_t k = 0; k < model.numVoices / 2; ++k) {
        model.voices[2 * k].setPitch(sign * magnitude);
        model.voices[2 * k + 1].setPitch(-(sign * magnitude));
        magnitude = magnitude - step;
        sign = (k % 2 == 0) ? -1.0 : 1.0;  // (-1) to the power k+1
    }
}

void VoiceBank::resetVoice(std::int32_t i)
{
    model.windows[i] = windowFor(model.voices[i]);
    model.resets[i] += 1;
}

const WindowTable* VoiceBank::windowFor(const VoiceSettings& settings)
{
    if (!valid())
        return nullptr;
    const std::int32_t g = settings.grainLength;
    const WindowShape shape = settings.shape();

    // A table that some copy in use refers to never changes, so any voice may share it.
    // Tables are found here first, so no two tables in use hold the same window, and the
    // two voices of a pair share theirs.
    const Snapshot* inUse[3] = {&model, nullptr, nullptr};
    std::int32_t copies = 1;
    for (std::int32_t s = 0; s < 3; ++s)
        if (s != back)
            inUse[copies++] = &slots[s];
    for (std::int32_t c = 0; c < copies; ++c)
        for (const WindowTable* t : inUse[c]->windows)
            if (t && t->holds(g, shape))
                return t;

    WindowTable* table = freeTable(g, shape, inUse, copies);
    if (!table) {
        // Every spare table is still referred to by the pending copy: take that copy back
        // (the model holds all it said), and only the audio side's copy stays in use.
        inUse[1] = &slots[recallPending()];
        table = freeTable(g, shape, inUse, 2);
    }
    if (!table)
        return model.windows[0];  // not reached: the model and one copy use at most eight tables
    if (!table->holds(g, shape))
        table->prepare(g, shape);
    return table;
}

WindowTable* VoiceBank::freeTable(std::int32_t grainLength, WindowShape shape, const Snapshot* const* inUse,
                                  std::int32_t copies)
{
    WindowTable* cheapest = nullptr;
    for (WindowTable& t : tables) {
        bool used = false;
        for (std::int32_t c = 0; c < copies && !used; ++c)
            for (const WindowTable* w : inUse[c]->windows)
                used = used || w == &t;
        if (used)
            continue;
        if (t.holds(grainLength, shape))
            return &t;
        // Rebuilding writes the new entries and clears the old ones beyond them.
        if (!cheapest || t.length() < cheapest->length())
            cheapest = &t;
    }
    return cheapest;
}

std::int32_t VoiceBank::recallPending()
{
    std::uint32_t current = pending.load(std::memory_order_acquire);
    if ((current & kFresh) &&
        pending.compare_exchange_strong(current, static_cast<std::uint32_t>(back), std::memory_order_acq_rel,
                                        std::memory_order_acquire))
        back = static_cast<std::int32_t>(current & kSlotMask);
    // The pending copy is now an old one that the audio side has let go of and will not take
    // again before the next publish; the third copy is the one in force.
    const std::int32_t stale = static_cast<std::int32_t>(pending.load(std::memory_order_acquire) & kSlotMask);
    return 3 - back - stale;
}

void VoiceBank::publish()
{
    slots[back] = model;
    const std::uint32_t previous =
        pending.exchange(static_cast<std::uint32_t>(back) | kFresh, std::memory_order_acq_rel);
    back = static_cast<std::int32_t>(previous & kSlotMask);
    if (delivery == Delivery::immediate)
        receive();
}

// ---- Audio side ------------------------------------------------------------------------

void VoiceBank::receive()
{
    std::uint32_t current = pending.load(std::memory_order_relaxed);
    // The setter side changes the word only by handing over a new copy or taking its last one
    // back, so a failed exchange is retried only a few times and never waited on.
    for (int attempt = 0; (current & kFresh) && attempt < 4; ++attempt) {
        if (pending.compare_exchange_strong(current, static_cast<std::uint32_t>(front), std::memory_order_acq_rel,
                                            std::memory_order_relaxed)) {
            front = static_cast<std::int32_t>(current & kSlotMask);
            adopt(slots[front]);
            return;
        }
    }
}

void VoiceBank::adopt(const Snapshot& s)
{
    live.numVoices = s.numVoices;
    live.dry = s.dry;
    live.wet = s.wet;
    live.spread = s.spread;
    const bool cleared = s.clears != appliedClears;
    appliedClears = s.clears;
    for (std::int32_t i = 0; i < kMaxVoices; ++i) {
        ShiftVoice& v = voices[i];
        v.adopt(s.voices[i], s.windows[i]);
        liveTables[i] = s.windows[i] ? &tables[static_cast<std::size_t>(s.windows[i] - tables.data())] : nullptr;
        if (cleared)
            v.clearHistory();
        if (s.resets[i] != appliedResets[i]) {
            appliedResets[i] = s.resets[i];
            v.resetPositions();
        }
    }
    windowsFilled = false;
}

namespace {

// The entries a head at `delay` can read over the coming frames: its delay moves by `span`
// at most, and the interpolated read takes the entry above as well.
void fillAround(WindowTable& table, double delay, double span)
{
    const double from = delay - span;
    const double to = delay + span + 2.0;
    const double top = static_cast<double>(WindowTable::kEntries);
    table.fill(from > 0.0 ? static_cast<std::int32_t>(from) : 0,
               to < top ? static_cast<std::int32_t>(to) : WindowTable::kEntries);
}

// A head's delay behind the write position, as the next tick finds it.
double delayOf(double head, double write)
{
    constexpr double L = static_cast<double>(ShiftVoice::kRingSlots);
    const double h = head >= L ? head - L : head;
    return h <= write ? write - h : write + L - h;
}

}  // namespace

// Before a block: the entries each running voice can read during it. A head's delay moves by
// |ratio - 1| a tick, a pitch-up head passing the write position lands just below a delay of
// G + 1, a pitch-down head more than a grain behind one grain closer, and a pitch-down head A
// exactly at the write position reads the entries of a full ring. Then a share of the
// remaining entries, in proportion to the block, so that a table is complete after a few
// dozen blocks however long it is.
void VoiceBank::fillWindows(std::int32_t frames)
{
    if (windowsFilled)
        return;
    constexpr double kSlack = 4.0;
    const double n = static_cast<double>(frames);
    for (std::int32_t i = 0; i < live.numVoices; ++i) {
        WindowTable* table = liveTables[i];
        if (!table || table->complete())
            continue;
        const ShiftVoice& v = voices[i];
        const double drift = v.ratio >= 1.0 ? v.ratio - 1.0 : 1.0 - v.ratio;
        const double span = n * drift + v.ratio + kSlack;
        const std::int32_t w = v.writeIndex >= ShiftVoice::kRingSlots ? 0 : v.writeIndex;
        const double write = static_cast<double>(w);
        for (const double delay : {delayOf(v.headA, write), delayOf(v.headB, write)}) {
            fillAround(*table, delay, span);
            fillAround(*table, delay - v.grain, span);  // where a pitch-down jump lands
        }
        fillAround(*table, v.grain, span);
        fillAround(*table, static_cast<double>(ShiftVoice::kRingSlots), kSlack);
    }
    std::int32_t share = frames < 32 ? 1024 : 32 * frames;
    bool filled = true;
    for (std::int32_t i = 0; i < live.numVoices; ++i) {
        WindowTable* table = liveTables[i];
        if (!table || table->complete())
            continue;
        if (share > 0)
            share -= table->fillSome(share);
        filled = filled && table->complete();
    }
    windowsFilled = filled;
}

void VoiceBank::completeWindow(std::int32_t i) const
{
    if (liveTables[i])
        liveTables[i]->fill(0, WindowTable::kEntries);
}

void VoiceBank::processFrame(const float* inLeft, const float* inRight, float* outLeft, float* outRight)
{
    receive();
    fillWindows(1);
    kernel(*this, inLeft, inRight, outLeft, outRight, 1, Output::replace);
}

void VoiceBank::processBlock(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                             std::int32_t frames, Output output)
{
    receive();
    if (frames > 0) {
        fillWindows(frames);
        kernel(*this, inLeft, inRight, outLeft, outRight, frames, output);
    }
}

void baselineBlock(VoiceBank& bank, const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                   std::int32_t frames, VoiceBank::Output output)
{
    BankRun<FastStretch>::process(bank, inLeft, inRight, outLeft, outRight, frames, output);
}
