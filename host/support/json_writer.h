// Just enough JSON output for info --json: escaped strings (plug-in texts may be any bytes;
// invalid UTF-8 is read as Latin-1), numbers, nesting by hand.
#pragma once

#include <string>
#include <string_view>

std::string jsonString(std::string_view text);
// Shortest text that reads back as the same float.
std::string jsonFloat(float value);
// Shortest text that reads back as the same double.
std::string jsonDouble(double value);
