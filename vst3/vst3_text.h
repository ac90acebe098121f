// Text between our 8-bit strings and the UTF-16 fields of the VST 3 interface. Our own texts
// (names, units, value texts) are ASCII; text from a host is read as UTF-16 and kept only
// where it is ASCII.
#pragma once

#include "effect/text_copy.h"
#include "vst3/vst3_base.h"

#include <string>

namespace vst3 {

// Writes text into a field of capacity units, always terminated; what does not fit is cut.
inline void copyToUtf16(char16* field, int capacity, const char* text)
{
    if (!field || capacity <= 0)
        return;
    int n = 0;
    for (; text && text[n] != 0 && n < capacity - 1; ++n)
        field[n] = static_cast<char16>(static_cast<unsigned char>(text[n]));
    field[n] = 0;
}

// Writes text into an 8-bit field of capacity bytes, always terminated.
inline void copyToAscii(char* field, int capacity, const char* text) { copyText(field, text, capacity); }

// A UTF-16 text of at most capacity units (stopping at the terminator) as UTF-8.
inline std::string fromUtf16(const char16* text, int capacity = 128)
{
    std::string out;
    if (!text)
        return out;
    for (int i = 0; i < capacity && text[i] != 0; ++i) {
        unsigned c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < capacity && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace vst3
