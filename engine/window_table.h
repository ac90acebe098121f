// A voice's window weights by delay in samples. The contents depend only on the grain
// length and the shape, so one table can serve every voice that has both in common, and a
// table is rebuilt only over the entries that change.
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

    bool holds(std::int32_t grainLength, WindowShape shape) const
    {
        return builtLength == grainLength && builtShape == shape;
    }
    std::int32_t length() const { return builtLength; }
    const double* entries() const { return table; }

private:
    std::int32_t builtLength = 0;  // every entry from here on is 0.0
    WindowShape builtShape = WindowShape::triangle;
    ZeroedPages own;
    double* table = nullptr;
};
