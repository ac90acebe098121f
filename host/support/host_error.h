// The one way a command fails: a message for standard error and the exit status that
// tells scripts what kind of problem it was.
#pragma once

#include <stdexcept>
#include <string>

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitPluginProblem = 2,  // the library is no VST 2 plug-in, or the plug-in misbehaved
    kExitFileProblem = 3,    // an input that cannot be read, an output that cannot be written
    kExitUsage = 64,         // a bad command line (the BSD EX_USAGE convention)
    kExitUnavailable = 69,   // no window system to show an editor in (EX_UNAVAILABLE)
};

class HostError : public std::runtime_error {
public:
    HostError(ExitStatus status, const std::string& message) : std::runtime_error(message), exitStatus(status) {}
    ExitStatus status() const { return exitStatus; }

private:
    ExitStatus exitStatus;
};

// A command line of the wrong shape (an unknown option, a missing value, too few or too many
// arguments): the command's synopsis says what was wanted, so it is shown with the message.
class CommandLineError : public HostError {
public:
    explicit CommandLineError(const std::string& message) : HostError(kExitUsage, message) {}
};

[[noreturn]] inline void failUsage(const std::string& message) { throw HostError(kExitUsage, message); }
[[noreturn]] inline void failCommandLine(const std::string& message) { throw CommandLineError(message); }
[[noreturn]] inline void failFile(const std::string& message) { throw HostError(kExitFileProblem, message); }
[[noreturn]] inline void failPlugin(const std::string& message) { throw HostError(kExitPluginProblem, message); }
