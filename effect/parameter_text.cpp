/*
 * Turns physical parameter values into host texts and typed texts back into physical values, with
 * formats, suffixes and ranges taken from the parameter table. Typed text is first trimmed and
 * lowered, then split into a leading number and the words after it; those words decide whether the
 * number is already physical or must be converted from its displayed form. Parsers work on local
 * values and write the caller's result only on success.
 */
#include "effect/parameter_text.h"

#include "effect/text_copy.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

// A number with the given digits after the point, in the C locale's form whatever the
// host's locale is; a value that shows as zero shows as "0", not "-0".
std::string number(double x, int decimals)
{
    // Half a unit of the last digit: with one decimal the limit is 0.05, so -0.04 gives "0.0", not
    // "-0.0".
    const double shownAsZero = 0.5 * std::pow(10.0, -decimals);
    if (std::fabs(x) < shownAsZero)
        x = 0.0;
    char digits[64];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, x, std::chars_format::fixed, decimals);
    // A value too long for the 64 characters, such as 1e70, makes to_chars fail and shows as "?".
    return error == std::errc() ? std::string(digits, end) : std::string("?");
}

std::string trimmed(std::string_view text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return std::string(text.substr(begin, end - begin));
}

std::string lowerTrimmed(std::string_view text)
{
    std::string out = trimmed(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool sameWords(const std::string& typed, const char* word)
{
    // Only the table's word is normalised here, so typed must already be trimmed and lower case.
    // An empty word matches nothing.
    return word && *word && typed == lowerTrimmed(word);
}

// A number at the start of text and what follows it (trimmed, lower case). Locale-free: a
// host's locale may want a decimal comma, the text field does not.
bool leadingNumber(std::string_view text, double& x, std::string& rest)
{
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars refuses a leading plus sign, so it is skipped first.
    if (first != last && *first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, last, x);
    // from_chars also reads "inf" and "nan"; x may already be overwritten when this returns false.
    if (error != std::errc() || !std::isfinite(x))
        return false;
    rest = lowerTrimmed(std::string_view(end, static_cast<std::size_t>(last - end)));
    return true;
}

// The text's number as formatValueText wrote it for this parameter, made physical.
bool fromShownNumber(const ParameterInfo& info, double shown, const std::string& rest, double& x)
{
    switch (info.editorShows) {
    case EditorShows::none: return false;
    case EditorShows::physical: x = shown; return true;
    // Inverts 200 x - 100: a typed "-50 %" becomes 0.25.
    case EditorShows::bipolarPercent: x = (shown + 100.0) / 200.0; return true;
    case EditorShows::dryWet: {
        // "dry / wet": the wet share is the physical value.
        double wet = 0.0;
        std::string after;
        // For "75 / 25" rest is "/ 25": dropping the slash leaves 25 as the wet share, and text
        // after it is refused.
        if (rest.empty() || rest[0] != '/' || !leadingNumber(trimmed(std::string_view(rest).substr(1)), wet, after) ||
            !after.empty())
            return false;
        x = wet;
        return true;
    }
    }
    return false;
}

}  // namespace

void formatValueText(std::int32_t index, double x, char* text, int capacity)
{
    if (!isParameterIndex(index)) {
        copyText(text, "", capacity);
        return;
    }
    const ParameterInfo& info = kParameters[index];
    const std::string suffix = trimmed(info.editorSuffix);
    std::string shown;
    switch (info.editorShows) {
    case EditorShows::none: shown = windowChoice(x).label; break;
    case EditorShows::physical: shown = number(x, info.textDecimals); break;
    case EditorShows::bipolarPercent: shown = number(200.0 * x - 100.0, info.textDecimals); break;
    case EditorShows::dryWet:
        // The suffix is the separator here: x = 25 gives 100 - 25, so "75 / 25". That is why the
        // step below does not append it again.
        shown = number(info.maximum - x, info.textDecimals) + " " + suffix + " " + number(x, info.textDecimals);
        break;
    }
    if (info.editorShows != EditorShows::none && info.editorShows != EditorShows::dryWet && !suffix.empty())
        shown += " " + suffix;
    copyText(text, shown.c_str(), capacity);
}

bool parseValueText(std::int32_t index, std::string_view text, double& physical)
{
    if (!isParameterIndex(index))
        return false;
    const ParameterInfo& info = kParameters[index];
    const std::string typed = lowerTrimmed(text);
    if (index == kWindow)
        for (const ParameterChoice& choice : kWindowChoices)
            if (sameWords(typed, choice.label) || sameWords(typed, choice.menuLabel)) {
                physical = choice.physical;
                return true;
            }
    double number = 0.0;
    std::string rest;
    if (!leadingNumber(typed, number, rest))
        return false;
    double x = number;
    // A bare number, or one followed by the label or unit, is physical already. Other words must
    // be the editor's suffix or a dry / wet pair: "0.25" for Spread stays 0.25, while "-50 %" is
    // converted to it.
    if (!rest.empty() && !sameWords(rest, info.label) && !sameWords(rest, info.unit)) {
        const bool shownSuffix = info.editorShows == EditorShows::dryWet || sameWords(rest, info.editorSuffix);
        if (!shownSuffix || !fromShownNumber(info, number, rest, x))
            return false;
    }
    if (!std::isfinite(x))
        return false;
    // Out-of-range numbers are accepted and clamped: 500 ms becomes 300, and 5 voices become 6.
    physical = clampPhysical(index, x);
    return true;
}

const char* switchText(bool on) { return on ? "On" : "Off"; }

bool parseSwitchText(std::string_view typed, bool& on)
{
    const std::string text = lowerTrimmed(typed);
    if (text != "on" && text != "off")
        return false;
    on = text == "on";
    return true;
}

bool parseNumberText(std::string_view typed, double& number)
{
    // A local keeps number untouched when leadingNumber stores a value but the text is refused, as
    // with "45 ms".
    double x = 0.0;
    std::string rest;
    if (!leadingNumber(lowerTrimmed(typed), x, rest) || !rest.empty())
        return false;
    number = x;
    return true;
}
