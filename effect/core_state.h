// The core as a saved state and back, for the formats whose hosts save and load the whole
// instance (the bytes are effect/state_codec.h's). UI thread, or whichever thread the host
// saves and loads on; never beside another state call.
#pragma once

#include "effect/grain_shift_core.h"
#include "effect/state_codec.h"

// The core's programs as stored, but the current program's values are the current values
// (the current program is edited live), so the state always reads back as it was written.
// currentValues: kNumParameters normalised values, as the host's view holds them.
SavedState captureState(GrainShiftCore& core, std::int32_t currentProgram, const float* currentValues, bool bypassed);

// Every program stored, the state's current program made current, then its current values
// set. The bypass is the format's: the core has none.
void restoreState(GrainShiftCore& core, const SavedState& state);

inline bool bypassedIn(const SavedState& state) { return state.bypass >= 0.5f; }
