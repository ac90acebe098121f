// (Until the kit's codec takes streams: the state read and written through a host's
// read and write, in as many pieces as the stream wants.)
#pragma once

#include "vst3/grain_shift_state.h"

#include <cstddef>
#include <cstdint>

using grain_shift_vst3::SavedState;
using grain_shift_vst3::StateBytes;
using grain_shift_vst3::StateProblem;
using grain_shift_vst3::describe;

// Reads the header alone first, so a stream that checkStateHeader refuses costs no further reads;
// nothing past kStateBytes is taken.
template <typename Read>
StateProblem readState(Read&& read, SavedState& out)
{
    using namespace grain_shift_vst3;
    StateBytes bytes{};
    const auto readUpTo = [&](std::uint8_t* to, std::size_t size) {
        std::size_t total = 0;
        while (total < size) {
            const auto got = read(to + total, size - total);
            // Zero or negative ends the loop with what has arrived; the sign is tested before the
            // cast, which would turn -1 into a huge size.
            if (got <= 0 || static_cast<std::size_t>(got) > size - total)
                break;
            total += static_cast<std::size_t>(got);
        }
        return total;
    };
    if (readUpTo(bytes.data(), kStateHeaderBytes) < kStateHeaderBytes)
        return StateProblem::truncated;
    if (const StateProblem problem = checkStateHeader(bytes.data()); problem != StateProblem::none)
        return problem;
    // A short remainder is no error here: decodeState is given the count that really arrived and
    // decides.
    const std::size_t rest = readUpTo(bytes.data() + kStateHeaderBytes, kStateBytes - kStateHeaderBytes);
    return decodeState(bytes.data(), kStateHeaderBytes + rest, out);
}

template <typename Write>
bool writeState(Write&& write, const SavedState& state)
{
    StateBytes bytes;
    grain_shift_vst3::encodeState(state, bytes);
    std::size_t total = 0;
    while (total < bytes.size()) {
        const auto written = write(bytes.data() + total, bytes.size() - total);
        // A zero count must fail, or the loop might never end; a count above the request would
        // carry total past the buffer.
        if (written <= 0 || static_cast<std::size_t>(written) > bytes.size() - total)
            return false;
        total += static_cast<std::size_t>(written);
    }
    return true;
}
