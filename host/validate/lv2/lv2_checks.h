// The check groups `veltrana-host validate` runs on an LV2 plug-in (a bundle folder or a URI on the
// LV2 path): bundle (its data against what the library does), lifecycle, processing, ports,
// presets, realtime and bad audio. The rules every format shares come from hosted_checks.h;
// the bundle and preset checks read the bundle through liblilv as hosts do.
#pragma once

#include "host/validate/validation.h"

#include <span>

std::span<const CheckGroup> lv2CheckGroups();
