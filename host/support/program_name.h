// The command's name as messages and usage lines give it: veltrana-host, or vst2host when it
// was started under that earlier name (the alias installed beside it), so that scripts
// written for vst2host read the lines they always read and a user sees the name typed.
#pragma once

#include <string_view>

inline constexpr std::string_view kHostName = "veltrana-host";
inline constexpr std::string_view kHostAlias = "vst2host";

// The name for a program started as `argv0` (a path, on Windows perhaps with ".exe"):
// kHostAlias when its file name is the alias, kHostName for any other.
std::string_view programNameFor(std::string_view argv0);

// Once, from main, before any command runs.
void setProgramName(std::string_view argv0);

// kHostName until setProgramName chose another.
std::string_view programName();
