// A veltrana-host command: its name, its usage line, a one-line summary for the overview and the
// function that runs it. Every command is listed once in command_list.h.
#pragma once

#include <span>
#include <string_view>

using CommandArguments = std::span<const std::string_view>;

struct Command {
    std::string_view name;
    std::string_view usage;    // the synopsis after "veltrana-host "
    std::string_view summary;  // what it is for, one line
    int (*run)(CommandArguments arguments);  // arguments after the command name; returns the exit status
};

// Every command's record, declared by the list.
#define VST2HOST_COMMAND(id) extern const Command id##Command;
#include "host/commands/command_list.h"
#undef VST2HOST_COMMAND

std::span<const Command* const> allCommands();
const Command* findCommand(std::string_view name);
