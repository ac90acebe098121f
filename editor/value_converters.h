// The texts the editor's value displays show under the knobs. One function writes every
// display's text from the parameter table's editor format (effect/parameters.h); the six
// converters are the displays' callbacks, one per kind of display. Each writes a
// zero-terminated text into a 256-byte buffer; none keeps state. UI thread (the displays
// call them as they draw), though any thread may.
#pragma once

#include <cstdint>

// The text of parameter index's display for normalised value, into capacity bytes; an
// empty text for an index without a display (the Window menu, indices outside the table).
void formatEditorText(std::int32_t index, float value, char* text, int capacity);

void convertVoices(float value, char* text);     // "4 "
void convertGrainSize(float value, char* text);  // "31  ms"
void convertCoarse(float value, char* text);     // "7 st"
void convertFine(float value, char* text);       // "-50 ct"
void convertPercent(float value, char* text);    // "50.0 %": Feedback and Spread
void convertDryWet(float value, char* text);     // "75 / 25": dry / wet
