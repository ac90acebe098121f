/*
 * Measures and pads UTF-8 text by terminal cells, and formats numbers for such columns.
 * displayWidth decodes one character at a time and adds 0, 1 or 2 cells for it, and padToWidth
 * adds spaces from that sum. Number formatting is separate and relies on the JSON writer's
 * round-trip search.
 */
#include "host/support/text_columns.h"

#include "host/support/json_writer.h"

#include <cmath>
#include <limits>

namespace {

// Decodes one character at `at`; a malformed sequence is one character of its first byte.
char32_t decode(std::string_view text, std::size_t& at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    // A stray or truncated lead advances one byte, so the loop in displayWidth moves on even
    // through malformed text.
    if (length <= 1 || at + static_cast<std::size_t>(length) > text.size()) {
        ++at;
        return lead;
    }
    // The shift leaves just the payload bits of the lead: 0x1F, 0x0F or 0x07 for lengths 2, 3 and
    // 4. For "°" (C2 B0), 0x02 shifted by 6 and joined with 0x30 gives 0xB0.
    char32_t code = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(at + static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80) {
            // Only the lead is consumed, so the byte that broke the sequence is decoded afresh and
            // can begin a character of its own.
            ++at;
            return lead;
        }
        code = (code << 6) | (next & 0x3F);
    }
    at += static_cast<std::size_t>(length);
    return code;
}

// Besides combining marks, this covers the zero-width space and the zero-width joiner, which take
// no cell either.
bool combining(char32_t c)
{
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200B || c == 0x200D;
}

bool wide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

std::size_t displayWidth(std::string_view text)
{
    std::size_t width = 0;
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = decode(text, at);
        width += combining(c) ? 0 : wide(c) ? 2 : 1;
    }
    return width;
}

std::string padToWidth(std::string_view text, std::size_t width)
{
    std::string padded(text);
    // Text already wider than the column is returned whole, not cut.
    for (std::size_t shown = displayWidth(text); shown < width; ++shown)
        padded += ' ';
    return padded;
}

std::string columnNumber(double value)
{
    // Handled before the JSON functions, which would turn these values into "null".
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    const double size = std::fabs(value);
    if (size > static_cast<double>(std::numeric_limits<float>::max()) ||
        (size != 0.0 && size < static_cast<double>(std::numeric_limits<float>::min())))
        return jsonDouble(value);
    return jsonFloat(static_cast<float>(value));
}
