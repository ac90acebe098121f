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

// A value as a column shows it: to single precision, the shortest text that reads back as the
// same float ("30.9" for 30.899999618530273 or 30.90000044554472), since a column has no room
// for the seventeen digits of a double and no format's values mean more than a float holds;
// "nan", "inf" and "-inf" as such, and a value outside a float's normal range (past its
// largest, or below its smallest but not zero) to double precision rather than as inf or 0.
std::string columnNumber(double value);
