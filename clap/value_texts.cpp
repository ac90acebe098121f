/*
 * Turns plain parameter values into display text and typed text back into plain values. Both
 * directions refuse an unknown id before using it, and both limit ordinary values with
 * clampPhysical. Bypass takes its own path, as a switch split at 0.5.
 */
#include "clap/value_texts.h"

#include "clap/grain_shift_clap.h"
#include "effect/text_copy.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace grain_shift_clap {

namespace {

std::string lowerTrimmed(const char* text)
{
    std::string out(text);
    // The cast matters: isspace and tolower are undefined for negative char values other than EOF.
    while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back())))
        out.pop_back();
    std::size_t begin = 0;
    while (begin < out.size() && std::isspace(static_cast<unsigned char>(out[begin])))
        ++begin;
    out.erase(0, begin);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

bool plainValueText(clap_id id, double plain, char* text, std::uint32_t size)
{
    if (!isKnownParameter(id))
        return false;
    // Limited before the cast, so a huge size cannot turn negative.
    const int capacity = static_cast<int>(size > 256 ? 256 : size);
    if (id == kBypassId) {
        copyText(text, plain >= 0.5 ? "On" : "Off", capacity);
        return true;
    }
    char number[GrainShiftCore::kValueTextSize] = {};
    GrainShiftCore::formatValue(static_cast<float>(clampPhysical(static_cast<std::int32_t>(id), plain)), number);
    std::string shown = lowerTrimmed(number);
    if (*kParameters[id].label)
        shown += std::string(" ") + kParameters[id].label;
    copyText(text, shown.c_str(), capacity);
    return true;
}

bool plainValueFromText(clap_id id, const char* text, double& plain)
{
    if (!isKnownParameter(id))
        return false;
    const std::string typed = lowerTrimmed(text);
    if (id == kBypassId && (typed == "on" || typed == "off")) {
        plain = typed == "on" ? 1.0 : 0.0;
        return true;
    }
    double number = 0.0;
    const char* first = typed.data();
    // from_chars takes a minus but no plus; for empty text this reads the terminator.
    if (*first == '+')
        ++first;
    // Parsing stops at the first character outside the number: "12.5 ms" gives 12.5.
    const auto [end, error] = std::from_chars(first, typed.data() + typed.size(), number);
    // from_chars also accepts "inf" and "nan", hence the second test.
    if (error != std::errc() || !std::isfinite(number))
        return false;
    plain = id == kBypassId ? (number >= 0.5 ? 1.0 : 0.0) : clampPhysical(static_cast<std::int32_t>(id), number);
    return end != first;
}

}  // namespace grain_shift_clap
