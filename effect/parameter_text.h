// Value texts in both directions, for the formats whose hosts take any text (VST 3, CLAP):
// what the editor shows, with one space between number and unit and no space after ("30.9 ms",
// "triangle", "7 st", "75 / 25"), and what a user may type into a host's field. VST 2 keeps its
// own 8-character texts (GrainShiftCore::formatValue). Every fact comes from
// effect/parameters.h. Any thread; not the audio thread (the texts are made with the C++
// library's number conversions, which are locale-free but not promised to be cheap).
#pragma once

#include "effect/parameters.h"

#include <cstdint>
#include <string_view>

// The text of physical value x of parameter index, into capacity bytes (always terminated);
// empty outside the table.
void formatValueText(std::int32_t index, double physical, char* text, int capacity);

// What a user typed, as a physical value inside the range (whole-number parameters rounded
// as clampPhysical rounds): a number in the parameter's unit, optionally followed by its label
// or unit ("45", "45 ms", "7 semitones", "25 % wet"); a text as formatValueText writes it
// ("30.9 ms", "-50.0 %" for Spread, "75 / 25" for DryWet); for Window a choice's name
// ("triangle", "cos^2", any case). Case and surrounding spaces do not matter. False, with
// physical untouched, for anything else, not a number or infinite.
bool parseValueText(std::int32_t index, std::string_view typed, double& physical);

// A switch's texts (the bypass of the formats that have one): "On" and "Off", typed in any case.
const char* switchText(bool on);
bool parseSwitchText(std::string_view typed, bool& on);

// A bare number as typed: surrounding spaces and a leading '+' allowed, nothing after it,
// finite. False, with number untouched, for anything else.
bool parseNumberText(std::string_view typed, double& number);
