// The command line of one command, split into positional arguments and options kept in the
// order given (options such as --program and --param apply in that order).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/commands/command.h"

struct OptionRule {
    std::string_view name;  // with the leading "--"
    bool takesValue;
};

struct ParsedOption {
    std::string_view name;
    std::string value;  // empty for a flag
};

class ParsedArguments {
public:
    std::vector<std::string> positional;
    std::vector<ParsedOption> options;

    bool has(std::string_view name) const;
    // The last value given for an option, if any.
    std::optional<std::string> last(std::string_view name) const;
};

// Accepts "--name value" and "--name=value"; "--" ends the options. Throws a CommandLineError
// for an unknown option, a missing value or a positional count outside [minPositional, maxPositional].
ParsedArguments parseArguments(CommandArguments arguments, std::initializer_list<OptionRule> rules,
                               std::size_t minPositional, std::size_t maxPositional);

// --help or -h before any "--".
bool wantsHelp(CommandArguments arguments);
// When the arguments ask for help, prints "usage: NAME USAGE" (NAME: programName()) and the help text on
// standard output and returns true; the command then ends with success.
bool printHelpIfAsked(CommandArguments arguments, std::string_view usage, std::string_view help);

// Number parsing for option values; each throws a usage error naming the option and the text
// ("--block 0"; an option given as "--param 1=" is shown joined to its text).
std::int64_t parseInteger(std::string_view option, std::string_view text, std::int64_t min, std::int64_t max);
double parseReal(std::string_view option, std::string_view text, double min, double max);
