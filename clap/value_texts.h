// The texts of plain values both ways, for the host's generic view and automation lanes.
#pragma once

#include "clap/clap_abi.h"

namespace grain_shift_clap {

// Main thread. text: size bytes, zero-terminated. False for an unknown ID.
bool plainValueText(clap_id id, double plain, char* text, std::uint32_t size);
// What a user typed: a number in the unit, optionally with the unit; Window's names; the
// bypass's "on"/"off". False for anything else.
bool plainValueFromText(clap_id id, const char* text, double& plain);

}  // namespace grain_shift_clap
