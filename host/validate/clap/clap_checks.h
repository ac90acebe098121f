// The check groups `veltrana-host validate` runs on a CLAP module, in place of the VST 2 groups:
// module, lifecycle, parameters, processing, state, realtime, concurrency and bad audio, each
// driving the plug-in through our own host sequence (clap_instance.h) as the demanding
// hosts and Qtractor do.
#pragma once

#include "host/validate/validation.h"

#include <span>

std::span<const CheckGroup> clapCheckGroups();
