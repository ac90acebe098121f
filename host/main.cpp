// veltrana-host (also installed as veltrana-host): a command-line host for VST 2, LV2, VST 3 and
// CLAP plug-ins. Looks up the command and turns every failure into one line on standard error
// and the matching exit status.
#include "host/commands/command.h"
#include "host/support/host_error.h"
#include "host/support/program_name.h"
#include "veltrana_version.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>
#include <vector>

namespace {

int nameLength()
{
    return static_cast<int>(programName().size());
}

void printOverview(std::FILE* out)
{
    const char* name = programName().data();
    std::fprintf(out, "usage: %.*s COMMAND ...\n\ncommands:\n", nameLength(), name);
    for (const Command* command : allCommands())
        std::fprintf(out, "  %-8.*s %.*s\n", static_cast<int>(command->name.size()), command->name.data(),
                     static_cast<int>(command->summary.size()), command->summary.data());
    std::fprintf(out, "\nusage of each:\n");
    for (const Command* command : allCommands())
        std::fprintf(out, "  %.*s %.*s\n", nameLength(), name, static_cast<int>(command->usage.size()),
                     command->usage.data());
    std::fprintf(out, "\n'%.*s COMMAND --help' describes one command; '%.*s --version' prints the version.\n",
                 nameLength(), name, nameLength(), name);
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
    std::fprintf(stderr, "%.*s%s%.*s: standard output: write error (%s)\n", nameLength(), programName().data(),
                 commandName.empty() ? "" : " ",
                 static_cast<int>(commandName.size()), commandName.data(),
                 error != 0 ? std::strerror(error) : "lost");
    return status == kExitSuccess ? kExitFileProblem : status;
}

void reportFailure(const Command& command, const char* what)
{
    std::fprintf(stderr, "%.*s %.*s: %s\n", nameLength(), programName().data(), static_cast<int>(command.name.size()),
                 command.name.data(), what);
}

}  // namespace

int main(int argc, char** argv)
{
#if defined(SIGXFSZ)
    // Past a file size limit a write fails and is reported like any other; the signal would
    // end the process with the temporary output still there.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    if (argc > 0)
        setProgramName(argv[0]);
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
        std::printf("%.*s (Veltrana) %s\n", nameLength(), programName().data(), VELTRANA_VERSION);
        return withStandardOutputChecked("", kExitSuccess);
    }
    const Command* command = findCommand(arguments[0]);
    if (command == nullptr) {
        std::fprintf(stderr, "%.*s: unknown command '%.*s' (commands:", nameLength(), programName().data(),
                     static_cast<int>(arguments[0].size()), arguments[0].data());
        for (const Command* known : allCommands())
            std::fprintf(stderr, " %.*s", static_cast<int>(known->name.size()), known->name.data());
        std::fprintf(stderr, ")\n");
        return kExitUsage;
    }
    try {
        return withStandardOutputChecked(command->name, command->run(CommandArguments(arguments).subspan(1)));
    } catch (const CommandLineError& error) {
        std::fprintf(stderr, "%.*s %.*s: %s; usage: %.*s %.*s\n", nameLength(), programName().data(),
                     static_cast<int>(command->name.size()), command->name.data(), error.what(), nameLength(),
                     programName().data(), static_cast<int>(command->usage.size()), command->usage.data());
        return error.status();
    } catch (const HostError& error) {
        reportFailure(*command, error.what());
        return error.status();
    } catch (const std::exception& error) {
        reportFailure(*command, error.what());
        return 1;
    }
}
