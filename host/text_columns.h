// Text columns for terminal output: widths in the cells a terminal shows, not in bytes, so
// that names and labels in UTF-8 ("°", "µs", wide East Asian characters) keep columns aligned.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Cells that `text` (UTF-8) takes on a terminal: 2 for wide East Asian characters, 0 for
// combining marks, 1 for every other character; a stray byte that is not UTF-8 counts as 1.
std::size_t displayWidth(std::string_view text);

// `text` followed by spaces up to `width` cells (none when it is already as wide).
std::string padToWidth(std::string_view text, std::size_t width);
