// A voice's window weights by delay in samples. The contents depend only on the grain
// length and the shape, so one table can serve every voice that has both in common, and a
// table is rebuilt only over the entries that change.
//
// A table can be made current at once (build) or be given its new window and filled in
// later, chunk by chunk (prepare, then fill and fillSome): the voice bank has its audio side
// fill in the chunks its read heads are about to reach and a few more each block, so that a
// change arriving on the audio thread does not compute a whole window there at once. Every
// entry is computed by the same expression either way, so the bits do not depend on when.
//
// The entries start as zeroed pages from the system and are written only up to the longest
// window built in them, so a table costs resident memory for the entries its grains use.
#pragma once

#include "engine/zeroed_pages.h"

#include <cstdint>

enum class WindowShape : std::uint8_t { triangle, squaredCosine };

class WindowTable {
public:
    // 262,144 entries by delay and one zero past them: a head exactly at the write position
    // in pitch-down mode reads the window at a delay of one full ring, whose upper
    // neighbour is that entry.
    static constexpr std::int32_t kEntries = 262144 + 1;
    static constexpr std::size_t kBytes = ZeroedPages::wholePages(kEntries * sizeof(double));
    static constexpr std::int32_t kChunk = 64;  // entries filled in together

    // A table with entries of its own; entries() is null when the system refused them.
    WindowTable() : own(kBytes), table(own.doublesAt(0)) {}
    // A table over `zeroedEntries`: kEntries doubles, all 0.0, that no one else writes.
    explicit WindowTable(double* zeroedEntries) : table(zeroedEntries) {}
    WindowTable(const WindowTable&) = delete;
    WindowTable& operator=(const WindowTable&) = delete;

    // Entries 0 to grainLength-1 take the window of that length and shape, every entry from
    // grainLength on is 0.0. Only entries below the larger of the old and the new length
    // are written: everything above them is 0.0 already. A table without entries stays empty.
    void build(std::int32_t grainLength, WindowShape shape);
    // The same window, with no entry written yet: until fill or fillSome has reached an
    // entry, it may hold the window before.
    void prepare(std::int32_t grainLength, WindowShape shape);
    // Makes the entries from `from` up to `to` (clamped to the table) current.
    void fill(std::int32_t from, std::int32_t to);
    // Makes up to about `entries` more entries current, lowest first; returns how many it
    // wrote or cleared.
    std::int32_t fillSome(std::int32_t entries);
    bool complete() const { return staleChunks == 0; }

    bool holds(std::int32_t grainLength, WindowShape shape) const
    {
        return builtLength == grainLength && builtShape == shape;
    }
    // How many entries the table may hold other than 0.0: what a rebuild has to go over.
    std::int32_t length() const { return zeroFrom; }
    const double* entries() const { return table; }

private:
    static constexpr std::int32_t kChunks = (kEntries + kChunk - 1) / kChunk;
    static constexpr std::int32_t kWords = (kChunks + 63) / 64;

    void fillChunk(std::int32_t chunk);
    bool stale(std::int32_t chunk) const { return (staleBits[chunk / 64] >> (chunk % 64)) & 1u; }

    std::int32_t builtLength = 0;  // the window held or being filled in
    WindowShape builtShape = WindowShape::triangle;
    std::int32_t zeroFrom = 0;     // every entry from here on is 0.0
    // Chunks that may still hold an older window, their count, and the lowest that may.
    std::uint64_t staleBits[kWords] = {};
    std::int32_t staleChunks = 0;
    std::int32_t lowestStale = 0;
    ZeroedPages own;
    double* table = nullptr;
};
