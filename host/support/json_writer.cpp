/*
 * Builds JSON string and number tokens for callers that write the surrounding structure
 * themselves. Strings are copied in runs of valid UTF-8, with control characters and undecodable
 * bytes escaped. Numbers are printed with growing precision until the text parses back to the
 * value.
 */
#include "host/support/json_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The length of the valid UTF-8 sequence at `text`, or 0 if it is not one.
std::size_t utf8Length(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 lie past U+10FFFF, so
    // these leave the length at 0, as a stray continuation byte does.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (length == 0 || text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return 0;
    return length;
}

void appendCodePoint(std::string& out, unsigned codePoint)
{
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", codePoint);
    out += escaped;
}

}  // namespace

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            appendCodePoint(out, c);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (const std::size_t length = utf8Length(text.substr(i))) {
            out.append(text.substr(i, length));
            // The loop's own ++i steps over the last byte of the sequence.
            i += length - 1;
        } else {
            appendCodePoint(out, c);
        }
    }
    out += '"';
    return out;
}

std::string jsonFloat(float value)
{
    // JSON has no token for NaN or the infinities.
    if (!std::isfinite(value))
        return "null";
    char text[32];
    // One third as a float fails at 6 and 7 digits and stops at 0.33333334; 9 digits are enough
    // for any float.
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    return text;
}

std::string jsonDouble(double value)
{
    if (!std::isfinite(value))
        return "null";
    char text[40];
    // 17 digits identify any double: 0.1 stops at 6 as "0.1", while 0.1 + 0.2 needs all 17.
    for (int digits = 6; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value)
            break;
    }
    return text;
}
