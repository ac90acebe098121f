/*
 * Picks one of two constant names from the way the program was started and keeps it for later
 * messages. The stored view refers to a constant, never to argv0's own memory.
 */
#include "host/support/program_name.h"

namespace {

std::string_view chosenName = kHostName;

bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

std::string_view programNameFor(std::string_view argv0)
{
    // Without a separator, npos + 1 wraps to 0 and the whole text is kept.
    std::string_view file = argv0.substr(argv0.find_last_of("/\\") + 1);
    for (std::string_view suffix : {".exe", ".EXE"})
        if (endsWith(file, suffix))
            file.remove_suffix(suffix.size());
    return file == kHostAlias ? kHostAlias : kHostName;
}

void setProgramName(std::string_view argv0)
{
    chosenName = programNameFor(argv0);
}

std::string_view programName()
{
    return chosenName;
}
