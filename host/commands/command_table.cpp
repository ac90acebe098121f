/*
 * Expands command_list.h into a table of pointers to the command records and finds one by exact
 * name, giving null for an unknown name.
 */
#include "host/commands/command.h"

#include <array>

namespace {
#define VST2HOST_COMMAND(id) &id##Command,
constexpr const Command* kCommands[] = {
#include "host/commands/command_list.h"
};
#undef VST2HOST_COMMAND
}  // namespace

std::span<const Command* const> allCommands() { return kCommands; }

const Command* findCommand(std::string_view name)
{
    for (const Command* command : kCommands)
        if (command->name == name)
            return command;
    return nullptr;
}
