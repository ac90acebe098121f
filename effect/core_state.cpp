/*
 * Copies the core's programs and the caller's current values into one record, and replays such a
 * record through the core's setters.
 */
#include "effect/core_state.h"

SavedState captureState(GrainShiftCore& core, std::int32_t currentProgram, const float* currentValues, bool bypassed)
{
    SavedState s;
    s.currentProgram = currentProgram;
    for (std::int32_t p = 0; p < kNumPrograms; ++p) {
        core.getProgramNameIndexed(p, s.programNames[p]);
        for (std::int32_t i = 0; i < kNumParameters; ++i)
            s.programValues[p][i] = core.programValue(p, i);
    }
    for (std::int32_t i = 0; i < kNumParameters; ++i) {
        s.currentValues[i] = currentValues[i];
        // Needs currentProgram within 0 to kNumPrograms - 1, as it indexes unchecked.
        s.programValues[currentProgram][i] = currentValues[i];
    }
    s.bypass = bypassed ? 1.0f : 0.0f;
    return s;
}

void restoreState(GrainShiftCore& core, const SavedState& s)
{
    for (std::int32_t p = 0; p < kNumPrograms; ++p)
        core.storeProgram(p, s.programValues[p], s.programNames[p]);
    // After the stores, because it replays the values stored by then; before the loop below,
    // because setParameter also writes into whichever program is current.
    core.setProgram(s.currentProgram);
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        core.setParameter(i, s.currentValues[i]);
}
