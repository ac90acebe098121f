// vst2host: a command-line host for VST 2, LV2 and VST 3 plug-ins. Looks up the command and
// turns every failure into one line on standard error and the matching exit status.
#include "host/command.h"
#include "host/host_error.h"
#include "veltrana_version.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>
#include <vector>

namespace {

void printOverview(std::FILE* out)
{
    std::fprintf(out, "usage: vst2host COMMAND ...\n\ncommands:\n");
    for (const Command* command : allCommands())
        std::fprintf(out, "  %-8.*s %.*s\n", static_cast<int>(command->name.size()), command->name.data(),
                     static_cast<int>(command->summary.size()), command->summary.data());
    std::fprintf(out, "\nusage of each:\n");
    for (const Command* command : allCommands())
        std::fprintf(out, "  vst2host %.*s\n", static_cast<int>(command->usage.size()), command->usage.data());
    std::fprintf(out, "\n'vst2host COMMAND --help' describes one command; 'vst2host --version' prints the version.\n");
    std::fprintf(out, "\nexit status: 0 done, 1 a failed check (validate) or an unexpected error, 2 a plug-in\n"
                      "problem, 3 a file problem, 64 a bad command line, 69 no window system for an editor.\n");
}

// Output that never arrived (a full disk behind a redirection, a closed pipe) is a failure
// of the command, however it went otherwise.
int withStandardOutputChecked(std::string_view commandName, int status)
{
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    const int error = errno;
    std::fprintf(stderr, "vst2host%s%.*s: standard output: write error (%s)\n", commandName.empty() ? "" : " ",
                 static_cast<int>(commandName.size()), commandName.data(),
                 error != 0 ? std::strerror(error) : "lost");
    return status == kExitSuccess ? kExitFileProblem : status;
}

}  // namespace

int main(int argc, char** argv)
{
#if defined(SIGXFSZ)
    // Past a file size limit a write fails and is reported like any other; the signal would
    // end the process with the temporary output still there.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        printOverview(stderr);
        return kExitUsage;
    }
    if (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help") {
        printOverview(stdout);
        return withStandardOutputChecked("", kExitSuccess);
    }
    if (arguments[0] == "--version") {
        std::printf("vst2host (Veltrana) %s\n", VELTRANA_VERSION);
        return withStandardOutputChecked("", kExitSuccess);
    }
    const Command* command = findCommand(arguments[0]);
    if (command == nullptr) {
        std::fprintf(stderr, "vst2host: unknown command '%.*s' (commands:", static_cast<int>(arguments[0].size()),
                     arguments[0].data());
        for (const Command* known : allCommands())
            std::fprintf(stderr, " %.*s", static_cast<int>(known->name.size()), known->name.data());
        std::fprintf(stderr, ")\n");
        return kExitUsage;
    }
    try {
        return withStandardOutputChecked(command->name, command->run(CommandArguments(arguments).subspan(1)));
    } catch (const CommandLineError& error) {
        std::fprintf(stderr, "vst2host %.*s: %s; usage: vst2host %.*s\n", static_cast<int>(command->name.size()),
                     command->name.data(), error.what(), static_cast<int>(command->usage.size()),
                     command->usage.data());
        return error.status();
    } catch (const HostError& error) {
        std::fprintf(stderr, "vst2host %.*s: %s\n", static_cast<int>(command->name.size()), command->name.data(),
                     error.what());
        return error.status();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vst2host %.*s: %s\n", static_cast<int>(command->name.size()), command->name.data(),
                     error.what());
        return 1;
    }
}
