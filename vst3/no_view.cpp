/*
 * Answers every view request with null and ignores the module.
 */
#include "vst3/view_factory.h"

namespace grain_shift_vst3 {

vst3::IPlugView* createGrainShiftView(GrainShiftComponent&) { return nullptr; }
void recordViewModule(void*) {}

}  // namespace grain_shift_vst3
