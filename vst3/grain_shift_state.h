// The component's saved state: everything the instance holds that a session must give back.
// A format version, all eight programs with their names and values, the current program,
// the current values and the bypass switch, explicitly little-endian, with its length and
// a CRC-32 so that a cut or damaged stream is recognised rather than half loaded.
//
//   bytes 0-3   "VtR3"
//   u32         format version (1)
//   u32         length of the body that follows, before the check (488)
//   body        u32 current program; 8 x { 24-byte name, zero-terminated; 8 x f32 values };
//               8 x f32 current values; f32 bypass
//   u32         CRC-32 of everything before it
#pragma once

#include "effect/grain_shift_program.h"
#include "effect/parameters.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace grain_shift_vst3 {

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
};

void encodeState(const SavedState& state, StateBytes& bytes);

// The header's verdict before the body is read: none, notOurs, newerVersion or damaged.
StateProblem checkStateHeader(const std::uint8_t* header);
// The whole state (header, body and check), size bytes of it; out is written only on none.
StateProblem decodeState(const std::uint8_t* bytes, std::size_t size, SavedState& out);

const char* describe(StateProblem problem);

}  // namespace grain_shift_vst3
