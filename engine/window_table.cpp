/*
 * Computes window weights in chunks of 64 entries, so that a new window can be written in
 * portions. prepare records the length and shape and marks the chunks to rewrite; fill and
 * fillSome pass marked chunks to fillChunk, which writes them and clears their marks. An entry
 * must be filled before it is read as part of the new window.
 */
#include "engine/window_table.h"

#include <cmath>

namespace {
constexpr double kPi = 3.141592653589793;

// The window's entries from `from` up to `to`, all below the grain length g.
void writeWindow(double* table, std::int32_t g, WindowShape shape, std::int32_t from, std::int32_t to)
{
    if (shape == WindowShape::squaredCosine) {
        const double step = kPi / g;
        for (std::int32_t i = from; i < to; ++i) {
            const double s = std::sin(step * i);
            table[i] = s * s;
        }
        return;
    }
    // The rising and falling counts are whole numbers, so writing them directly gives the
    // same values as counting up by 1.0 and back down.
    const std::int32_t h = g / 2;
    // An odd length never reaches 1.0: g = 5 gives h = 2 and the weights 0, 0.4, 0.8, 0.4, 0.
    const std::int32_t peak = to < h + 1 ? to : h + 1;
    for (std::int32_t i = from; i < peak; ++i)
        table[i] = (2.0 * static_cast<double>(i)) / g;
    for (std::int32_t i = from > h + 1 ? from : h + 1; i < to; ++i)
        table[i] = (2.0 * static_cast<double>(2 * h - i)) / g;
}
}  // namespace

void WindowTable::build(std::int32_t grainLength, WindowShape shape)
{
    prepare(grainLength, shape);
    fill(0, kEntries);
}

void WindowTable::prepare(std::int32_t grainLength, WindowShape shape)
{
    builtLength = grainLength;
    builtShape = shape;
    if (!table)
        return;
    // Only raised here, so a shorter window still has the longer one's tail cleared.
    if (grainLength > zeroFrom)
        zeroFrom = grainLength;
    // Every chunk below the highest entry that may not be 0.0 is written again.
    const std::int32_t chunks = (zeroFrom + kChunk - 1) / kChunk;
    for (std::int32_t w = 0; w < kWords; ++w) {
        const std::int32_t first = w * 64;
        const std::int32_t inWord = chunks - first;
        // A full word is its own case because shifting 64 bits by 64 is undefined. 882 entries
        // make 14 chunks, which set the low 14 bits of word 0.
        staleBits[w] = inWord >= 64 ? ~std::uint64_t{0} : inWord > 0 ? (std::uint64_t{1} << inWord) - 1 : 0;
    }
    staleChunks = chunks;
    lowestStale = 0;
}

void WindowTable::fillChunk(std::int32_t chunk)
{
    const std::int32_t from = chunk * kChunk;
    const std::int32_t end = from + kChunk < kEntries ? from + kChunk : kEntries;
    const std::int32_t windowEnd = end < builtLength ? end : builtLength;
    if (from < windowEnd)
        writeWindow(table, builtLength, builtShape, from, windowEnd);
    // Going from length 882 to 100, chunk 1 gets weights at 64 to 99 and zeroes at 100 to 127.
    const std::int32_t zeroEnd = end < zeroFrom ? end : zeroFrom;
    for (std::int32_t i = from > builtLength ? from : builtLength; i < zeroEnd; ++i)
        table[i] = 0.0;
    staleBits[chunk / 64] &= ~(std::uint64_t{1} << (chunk % 64));
    // Lowered only after the last marked chunk, as old entries may remain until then.
    if (--staleChunks == 0)
        zeroFrom = builtLength;
}

void WindowTable::fill(std::int32_t from, std::int32_t to)
{
    if (staleChunks == 0 || to <= from || to <= 0)
        return;
    const std::int32_t first = from > 0 ? from / kChunk : 0;
    // `to` is exclusive, so fill(0, 64) touches chunk 0 alone.
    const std::int32_t last = to < kEntries ? (to - 1) / kChunk : kChunks - 1;
    for (std::int32_t c = first; c <= last && staleChunks > 0; ++c)
        if (stale(c))
            fillChunk(c);
}

std::int32_t WindowTable::fillSome(std::int32_t entries)
{
    std::int32_t done = 0;
    std::int32_t c = lowestStale;
    while (staleChunks > 0 && done < entries && c < kChunks) {
        if (stale(c)) {
            fillChunk(c);
            done += kChunk;
        }
        ++c;
    }
    // Every chunk below c is current, so the next call resumes here.
    lowestStale = c;
    return done;
}
