// The command line of one command, split into positional arguments and options kept in the
// order given (options such as --program and --param apply in that order).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/command.h"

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

// Accepts "--name value" and "--name=value"; "--" ends the options. Throws a usage error for
// an unknown option, a missing value or a positional count outside [minPositional, maxPositional].
ParsedArguments parseArguments(CommandArguments arguments, std::initializer_list<OptionRule> rules,
                               std::size_t minPositional, std::size_t maxPositional);

bool wantsHelp(CommandArguments arguments);

// Number parsing for option values; each throws a usage error naming the option.
std::int64_t parseInteger(std::string_view option, std::string_view text, std::int64_t min, std::int64_t max);
double parseReal(std::string_view option, std::string_view text, double min, double max);
