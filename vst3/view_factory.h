// How the component gets its editor view: a build with the editor links grain_shift_view.cpp,
// a headless one no_view.cpp (createView then answers null, and hosts show their own view).
#pragma once

#include "vst3/vst3_interfaces.h"

namespace grain_shift_vst3 {

class GrainShiftComponent;

// UI thread: a new view with one reference for the caller, or null.
vst3::IPlugView* createGrainShiftView(GrainShiftComponent& component);

// Any thread, from the module's entry (DllMain on Windows): where the editor finds its
// bitmaps and registers its window class.
void recordViewModule(void* module);

}  // namespace grain_shift_vst3
