/*
 * Splits a command's arguments into positional ones and options checked against the command's
 * rules, and turns option texts into range-checked numbers. parseArguments makes a single pass and
 * keeps repeated options in order; has and last then query the result. Bad input is reported
 * through failCommandLine or failUsage, and the code after those calls relies on their not
 * returning.
 */
#include "host/commands/arguments.h"

#include "host/support/host_error.h"
#include "host/support/program_name.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// "--block 0", or "--param 1=2" for an option text that already ends in '='.
std::string shownOption(std::string_view option, std::string_view text)
{
    return std::string(option) + (option.ends_with('=') ? "" : " ") + std::string(text);
}

}  // namespace

bool ParsedArguments::has(std::string_view name) const
{
    for (const ParsedOption& option : options)
        if (option.name == name)
            return true;
    return false;
}

// Overwrites as it scans, so "--out a --out b" gives "b". An option given as "--out=" yields an
// empty string, not nullopt.
std::optional<std::string> ParsedArguments::last(std::string_view name) const
{
    std::optional<std::string> value;
    for (const ParsedOption& option : options)
        if (option.name == name)
            value = option.value;
    return value;
}

// Looks at the raw arguments without knowing the rules, so "--param --help" counts as asking for
// help although parseArguments would take "--help" as the value.
bool wantsHelp(CommandArguments arguments)
{
    for (std::string_view argument : arguments) {
        if (argument == "--")
            return false;
        if (argument == "--help" || argument == "-h")
            return true;
    }
    return false;
}

bool printHelpIfAsked(CommandArguments arguments, std::string_view usage, std::string_view help)
{
    if (!wantsHelp(arguments))
        return false;
    // A string_view need not end in a null, hence the explicit lengths, which printf expects as
    // int.
    std::printf("usage: %.*s %.*s\n%.*s", static_cast<int>(programName().size()), programName().data(),
                static_cast<int>(usage.size()), usage.data(),
                static_cast<int>(help.size()), help.data());
    return true;
}

ParsedArguments parseArguments(CommandArguments arguments, std::initializer_list<OptionRule> rules,
                               std::size_t minPositional, std::size_t maxPositional)
{
    ParsedArguments parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // An empty text or a lone "-" is positional. A negative number such as -5 is taken for an
        // option unless it follows "--" or is itself an option's value.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            parsed.positional.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        const OptionRule* rule = nullptr;
        for (const OptionRule& candidate : rules)
            if (candidate.name == name)
                rule = &candidate;
        if (rule == nullptr)
            failCommandLine("unknown option '" + std::string(name) + "'");
        // The stored name is a view of the rule's text, which must therefore outlive the result;
        // string literals do.
        ParsedOption option{rule->name, {}};
        if (rule->takesValue) {
            // Only the first '=' splits: "--param=1=0.5" gives the value "1=0.5". Without one, the
            // next argument is consumed whatever it looks like, even "--quiet".
            if (equals != std::string_view::npos)
                option.value = argument.substr(equals + 1);
            else if (i + 1 < arguments.size())
                option.value = arguments[++i];
            else
                failCommandLine("option " + std::string(name) + " needs a value");
        } else if (equals != std::string_view::npos) {
            failCommandLine("option " + std::string(name) + " takes no value");
        }
        parsed.options.push_back(std::move(option));
    }
    if (parsed.positional.size() < minPositional)
        failCommandLine("missing arguments");
    if (parsed.positional.size() > maxPositional)
        failCommandLine("unexpected argument '" + parsed.positional[maxPositional] + "'");
    return parsed;
}

std::int64_t parseInteger(std::string_view option, std::string_view text, std::int64_t min, std::int64_t max)
{
    std::int64_t value = 0;
    // from_chars skips no spaces and reports overflow as an error; comparing end with the end of
    // the text refuses leftovers such as the x in "12x".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < min || value > max)
        failUsage(shownOption(option, text) + ": expected a whole number from " +
                  std::to_string(min) + " to " + std::to_string(max));
    return value;
}

double parseReal(std::string_view option, std::string_view text, double min, double max)
{
    // strtod rather than from_chars: it is what every platform's C library has for doubles.
    const std::string copy(text);
    char* end = nullptr;
    const double value = copy.empty() ? NAN : std::strtod(copy.c_str(), &end);
    // strtod also reads "nan" and "inf". A NaN would pass both range comparisons, so isfinite has
    // to refuse it.
    if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(value) || value < min || value > max) {
        char range[96];
        std::snprintf(range, sizeof range, ": expected a number from %g to %g", min, max);
        failUsage(shownOption(option, copy) + range);
    }
    return value;
}
