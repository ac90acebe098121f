// The effect's saved state: everything an instance holds that a session must give back. A
// format version, all eight programs with their names and values, the current program, the
// current values and the bypass switch, explicitly little-endian, with its length and a
// CRC-32 so that a cut or damaged stream is recognised rather than half loaded. Plain bytes:
// each format moves them through its host's stream (readState / writeState below take the
// format's read and write as functions).
//
//   bytes 0-3   "VtR3"
//   u32         format version (1)
//   u32         length of the body that follows, before the check (488)
//   body        u32 current program; 8 x { 24-byte name, zero-terminated, zeros after; 8 x f32
//               values }; 8 x f32 current values; f32 bypass (0 or 1)
//   u32         CRC-32 of everything before it
//
// A state is taken only if writing it back gives the same bytes: the current program's
// values are the current values (the current program is edited live), the bypass is 0 or 1
// and every name is followed by zeros only.
#pragma once

#include "effect/grain_shift_program.h"
#include "effect/parameters.h"

#include <array>
#include <cstddef>
#include <cstdint>

struct SavedState {
    std::int32_t currentProgram = 0;
    char programNames[kNumPrograms][GrainShiftProgram::kNameSize] = {};
    float programValues[kNumPrograms][kNumParameters] = {};
    float currentValues[kNumParameters] = {};
    float bypass = 0.0f;

    bool operator==(const SavedState&) const = default;
};

inline constexpr std::uint32_t kStateVersion = 1;
inline constexpr std::size_t kStateHeaderBytes = 12;
inline constexpr std::size_t kStateBodyBytes =
    4 + kNumPrograms * (GrainShiftProgram::kNameSize + 4 * kNumParameters) + 4 * kNumParameters + 4;
inline constexpr std::size_t kStateBytes = kStateHeaderBytes + kStateBodyBytes + 4;

using StateBytes = std::array<std::uint8_t, kStateBytes>;

enum class StateProblem {
    none,
    notOurs,       // another magic: not a state of this plug-in
    newerVersion,  // written by a later version of the plug-in
    truncated,     // fewer bytes than the header promises
    damaged,       // the length or the check does not match
    badValue,      // a value outside 0 to 1 or not finite, a program outside 0 to 7, an unterminated name
    notRepeatable, // sound values that would be saved back as other bytes (see above)
};

void encodeState(const SavedState& state, StateBytes& bytes);

// The header's verdict before the body is read: none, notOurs, newerVersion or damaged.
StateProblem checkStateHeader(const std::uint8_t* header);
// The whole state (header, body and check), size bytes of it; out is written only on none.
StateProblem decodeState(const std::uint8_t* bytes, std::size_t size, SavedState& out);

const char* describe(StateProblem problem);

// One state read through a format's stream from its current position: the header first, so
// that a newer or foreign state is refused before the rest is asked for. read(buffer, size)
// returns how many bytes it gave (fewer than asked is fine), 0 or less when nothing more
// comes; it is called until the state is whole or nothing comes. out is written only on none.
template <typename Read>
StateProblem readState(Read&& read, SavedState& out)
{
    StateBytes bytes{};
    const auto readUpTo = [&](std::uint8_t* to, std::size_t size) {
        std::size_t total = 0;
        while (total < size) {
            const auto got = read(to + total, size - total);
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
    const std::size_t rest = readUpTo(bytes.data() + kStateHeaderBytes, kStateBytes - kStateHeaderBytes);
    return decodeState(bytes.data(), kStateHeaderBytes + rest, out);
}

// One state written through a format's stream: write(buffer, size) returns how many bytes it
// took (fewer than given is fine), 0 or less on failure. False when the stream stopped taking.
template <typename Write>
bool writeState(Write&& write, const SavedState& state)
{
    StateBytes bytes;
    encodeState(state, bytes);
    std::size_t total = 0;
    while (total < bytes.size()) {
        const auto written = write(bytes.data() + total, bytes.size() - total);
        if (written <= 0 || static_cast<std::size_t>(written) > bytes.size() - total)
            return false;
        total += static_cast<std::size_t>(written);
    }
    return true;
}
