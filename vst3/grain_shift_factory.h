// The module's one factory: it describes the one class (the component that is its own
// controller) and creates instances of it. A static object: it lives as long as the module,
// whatever the hosts do with their references.
#pragma once

#include "vst3/vst3_interfaces.h"

namespace grain_shift_vst3 {

// The factory with one more reference for the caller (GetPluginFactory hands one out on
// every call).
vst3::IPluginFactory* acquireFactory();

}  // namespace grain_shift_vst3
