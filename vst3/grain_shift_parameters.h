// The VST 3 view of the parameter table: the eight parameters under IDs 0 to 7 (the table's
// indices, fixed forever: hosts store automation by ID), then the bypass switch and the
// program selector. Mapping, ranges, step counts and texts come from the kit (effect/); this
// file adds only what VST 3 asks beyond them (flags, normalised plain values, the bypass and
// program parameters).
#pragma once

#include "effect/parameters.h"
#include "vst3/vst3_interfaces.h"

#include <string>

namespace grain_shift_vst3 {

using vst3::ParamID;
using vst3::ParamValue;

inline constexpr ParamID kBypassId = kNumParameters;
inline constexpr ParamID kProgramId = kNumParameters + 1;
inline constexpr vst3::int32 kNumVst3Parameters = kNumParameters + 2;
inline constexpr vst3::int32 kProgramListId = 1;

inline bool isEffectParameter(ParamID id) { return id < static_cast<ParamID>(kNumParameters); }
inline bool isKnownParameter(ParamID id) { return id < static_cast<ParamID>(kNumVst3Parameters); }

// The normalised value the mapping takes: the host's double as the float VST 2 would be
// given, so that a host value gives exactly the VST 2 sound.
inline float hostFloat(ParamValue normalised) { return static_cast<float>(normalised); }

// Steps of the discrete parameters (states minus one); 0 for continuous ones.
vst3::int32 stepCount(ParamID id);

// The host's description of parameter index (= ID); false outside 0 to 9.
bool describeParameter(vst3::int32 index, vst3::ParameterInfo& info);

// Plain values: the physical value the engine gets (voices, ms, window index, semitones,
// cents, percent, spread), 0 or 1 for the bypass, the program number. The way back lands in
// the middle of a discrete value's span, so a round trip through a float gives the value back.
double toPlain(ParamID id, ParamValue normalised);
ParamValue fromPlain(ParamID id, double plain);

// The bypass switch and the program selector from a normalised value.
bool bypassFrom(ParamValue normalised);
vst3::int32 programFrom(ParamValue normalised);
ParamValue programToNormalised(vst3::int32 program);

// The value text of an effect parameter: the kit's text of the value the mapping gives.
void effectValueText(ParamID id, ParamValue normalised, char* text, int capacity);
const char* bypassText(ParamValue normalised);

// What a user typed into a host's field: for the effect's parameters the kit's reading
// (effect/parameter_text.h), for the bypass "on"/"off" or a number, for the program a number.
// False (nothing parsed) for anything else.
bool parseValueText(ParamID id, const std::string& text, ParamValue& normalised);

}  // namespace grain_shift_vst3
