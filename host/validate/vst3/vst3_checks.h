// The check groups `veltrana-host validate` runs on a VST 3 bundle, in place of the VST 2 groups:
// module, lifecycle, parameters, processing, realtime, programs and state, each driving the
// plug-in through our own host sequence (vst3/hosting) as the demanding hosts do.
#pragma once

#include "host/validate/validation.h"

#include <span>

std::span<const CheckGroup> vst3CheckGroups();
