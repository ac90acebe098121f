// veltrana-host validate: runs the check groups of the plug-in's format on it, one line per
// check and the summary. On POSIX systems each group runs in a child process of its own, so a plug-in that
// crashes or hangs fails that group and the others still run.
#include "host/commands/arguments.h"
#include "host/commands/command.h"
#include "host/editor_window/editor_window.h"
#include "host/formats/plugin_formats.h"
#include "host/support/host_error.h"
#include "host/support/json_writer.h"
#include "host/validate/clap/clap_checks.h"
#include "host/validate/lv2/lv2_checks.h"
#include "host/validate/validation.h"
#include "host/validate/vst3/vst3_checks.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

constexpr std::string_view kUsage = "validate PLUGIN [--strictness 1-10] [--seconds N] [--seed N] [--json]";

constexpr std::string_view kHelp = R"(
Drives the plug-in the way demanding hosts do and prints one line per check (passed, failed
with the reason, warned with a departure that hosts tolerate, skipped with why), then
"N passed, N failed". Exits with 1 when a check failed. Groups: entry, lifecycle, dispatcher,
parameters, processing, realtime, programs, state, editor, concurrency, bad-audio; for an LV2
bundle or URI, a VST 3 bundle or a CLAP module the groups of that format, with the same
checks where the rule is the same (the README's validate section lists what each checks).
  --strictness N  1 to 10 (default 5): higher adds checks and runs them longer
  --seconds N     length of the timed checks (default: strictness / 2)
  --seed N        seed of the test signals and random parameter values (default 1)
  --json          the results as one JSON object instead of lines
)";

const char* statusWord(CheckStatus status)
{
    switch (status) {
    case CheckStatus::passed: return "passed";
    case CheckStatus::failed: return "failed";
    case CheckStatus::warned: return "warned";
    default: return "skipped";
    }
}

// An LV2 bundle or URI gets the LV2 groups, a VST 3 bundle the VST 3 groups, a CLAP module
// the CLAP ones, everything else the VST 2 ones.
std::span<const CheckGroup> groupsFor(const ValidationOptions& options)
{
    if (namesLv2Plugin(options.plugin.string()))
        return lv2CheckGroups();
    if (namesVst3Plugin(options.plugin.string()))
        return vst3CheckGroups();
    if (namesClapPlugin(options.plugin.string()))
        return clapCheckGroups();
    return checkGroups();
}

// Runs one group here, turning what it throws into failed checks. The window system is
// made a desktop's first: plug-ins meet X in more groups than the editor's.
void runGroup(const CheckGroup& group, const ValidationOptions& options, CheckLog& log)
{
    EditorWindow::prepareDesktop();
    try {
        group.run(options, log);
    } catch (const HostError& error) {
        // Group 1 is the entry group in the VST 2 table; a HostError there marks the log fatal,
        // and runValidate then skips the groups that follow. In a later group the same error fails
        // only that group's load check.
        if (group.number == 1)
            log.fatal(error.what());
        else
            log.fail("load", error.what());
    } catch (const std::exception& error) {
        log.fail("error", std::string("stopped by an exception: ") + error.what());
    }
}

// An LV2 plug-in named by URI rather than by its bundle folder.
bool isLv2Uri(const std::string& name)
{
    // A URI names no file, so runValidate leaves out the existence test for it. A name without the
    // urn: prefix or :// is taken as a path even when namesLv2Plugin accepts it.
    return namesLv2Plugin(name) && (name.starts_with("urn:") || name.find("://") != std::string::npos);
}

// What is known of a group once it has ended. On POSIX systems parseLine fills it line by line; on
// Windows it is taken from the log and step stays empty.
struct GroupOutcome {
    std::vector<CheckResult> results;
    bool fatal = false;
    std::string step;  // the last step the group reported
};

#if !defined(_WIN32)

// A log that also sends each result to the parent at once, so results survive a crash.
class PipeLog final : public CheckLog {
public:
    PipeLog(std::string group, int descriptor) : CheckLog(std::move(group)), fd(descriptor) {}

protected:
    void add(std::string_view check, CheckStatus status, std::string detail) override
    {
        // The base class stores the result first, because the line is built from the stored name,
        // which has the group in front. The line reads: status digit, F or a dash, tab, name, tab,
        // detail, newline. parseLine takes the status from one character, so CheckStatus values
        // have to stay within 0 to 9.
        CheckLog::add(check, status, detail);
        const CheckResult& result = results().back();
        std::string line = std::to_string(static_cast<int>(status)) + (isFatal() ? "F" : "-") + "\t" + result.name +
                           "\t";
        // A newline ends a record and a tab ends a field, so both become spaces in the detail; a
        // detail of two lines arrives as one.
        for (char c : result.detail)
            line += (c == '\n' || c == '\t') ? ' ' : c;
        line += '\n';
        send(line);
    }

    // A step uses the same fields with S in place of the digit and is not a result: parseLine only
    // remembers the latest one, to say what was going on when a group died.
    void step(const std::string& what) override { send("S-\t" + what + "\t\n"); }

private:
    void send(const std::string& line)
    {
        for (std::size_t sent = 0; sent < line.size();) {
            const ssize_t n = write(fd, line.data() + sent, line.size() - sent);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
    }

    int fd;
};

void parseLine(const std::string& line, GroupOutcome& outcome)
{
    const std::size_t tab1 = line.find('\t');
    const std::size_t tab2 = tab1 == std::string::npos ? std::string::npos : line.find('\t', tab1 + 1);
    // A line needs two tabs and at least two characters before the first, since line[0] and
    // line[1] are read below. Anything else is ignored.
    if (tab2 == std::string::npos || tab1 < 2)
        return;
    if (line[0] == 'S') {
        outcome.step = line.substr(tab1 + 1, tab2 - tab1 - 1);
        return;
    }
    CheckResult result;
    result.status = static_cast<CheckStatus>(line[0] - '0');
    result.name = line.substr(tab1 + 1, tab2 - tab1 - 1);
    result.detail = line.substr(tab2 + 1);
    outcome.fatal = outcome.fatal || line[1] == 'F';
    outcome.results.push_back(std::move(result));
}

// The child runs the group and writes its results into a pipe; the parent reads them until the
// pipe closes or the deadline passes, then collects the exit status. A timeout, a signal or a
// non-zero status adds one failed result named after the group, such as lifecycle/process, behind
// those that had already arrived.
GroupOutcome runIsolated(const CheckGroup& group, const ValidationOptions& options)
{
    // The allowance grows with the timed checks: 2.5 timed seconds give 120 + 75 = 195 s. The cast
    // drops any fraction.
    const auto limit = std::chrono::seconds(static_cast<long long>(120 + 30 * options.timedSeconds()));
    // Text still in the stdio buffers would be copied into the child by fork and could be printed
    // twice, so both are emptied first.
    std::fflush(stdout);
    std::fflush(stderr);
    int fds[2];
    if (pipe(fds) != 0)
        throw HostError(kExitPluginProblem, "cannot make a pipe for the check process");
    const pid_t child = fork();
    if (child < 0)
        throw HostError(kExitPluginProblem, "cannot start the check process");
    if (child == 0) {
        close(fds[0]);
        PipeLog log(std::string(group.name), fds[1]);
        runGroup(group, options, log);
        close(fds[1]);
        // _exit ends the child without running the exit handlers and static destructors inherited
        // from the parent; status 0 tells the parent that the group ran to its end.
        _exit(0);
    }
    // The parent has to give up its own write end: while a copy is open, read would not report the
    // end of the pipe after the child is gone.
    close(fds[1]);

    GroupOutcome outcome;
    std::string pending;
    bool timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        // Each wait lasts at most a second, which also keeps the value inside an int. A timeout or
        // an interrupted poll returns zero or less and leads back to the deadline test.
        pollfd wait{fds[0], POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), 1000))) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        // Zero means that the write end is closed, which happens on a crash as well as on a normal
        // end; the exit status tells the two apart.
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(n));
        // One read can end in the middle of a line. Whole lines are parsed and removed, and the
        // tail waits in pending for the next read; a line the child never finished is left out.
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
            parseLine(pending.substr(0, end), outcome);
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);

    std::string after = outcome.results.empty() ? "before its first check" : "after " + outcome.results.back().name;
    if (!outcome.step.empty())
        after += ", during " + outcome.step;
    // A process failure leaves fatal as it was, so a crash in one group does not make runValidate
    // skip the next.
    const std::string name = std::string(group.name) + "/process";
    // The timeout is tested first because the SIGKILL sent above would otherwise be reported as a
    // crash of the plug-in.
    if (timedOut) {
        outcome.results.push_back({name, CheckStatus::failed,
                                   "did not finish within " + std::to_string(limit.count()) + " s (" + after + ")"});
    } else if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        outcome.results.push_back({name, CheckStatus::failed,
                                   "the plug-in crashed with signal " + std::to_string(signal) + " (" +
                                       strsignal(signal) + ") " + after});
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        outcome.results.push_back({name, CheckStatus::failed,
                                   "the check process ended with status " + std::to_string(WEXITSTATUS(status)) +
                                       " " + after + " (the reason, a sanitizer's or a library's report, is on standard error)"});
    }
    return outcome;
}

#else

// Windows has no fork: the groups run in this process, and a crash ends the validation.
GroupOutcome runIsolated(const CheckGroup& group, const ValidationOptions& options)
{
    CheckLog log{std::string(group.name)};
    runGroup(group, options, log);
    return {log.results(), log.isFatal(), {}};
}

#endif

struct Tally {
    int passed = 0, failed = 0, skipped = 0, warned = 0;
};

void printJson(const ValidationOptions& options, const std::vector<CheckResult>& results, const Tally& tally)
{
    // std::to_string writes the seconds with six decimals, 2.5 as 2.500000.
    std::string out = "{\"plugin\":" + jsonString(options.plugin.string()) +
                      ",\"strictness\":" + std::to_string(options.strictness) +
                      ",\"seconds\":" + std::to_string(options.timedSeconds()) + ",\"seed\":" + std::to_string(options.seed) +
                      ",\"checks\":[";
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (i > 0)
            out += ",";
        out += "{\"name\":" + jsonString(results[i].name) + ",\"status\":\"" + statusWord(results[i].status) +
               "\",\"detail\":" + jsonString(results[i].detail) + "}";
    }
    out += "],\"passed\":" + std::to_string(tally.passed) + ",\"failed\":" + std::to_string(tally.failed) +
           ",\"warned\":" + std::to_string(tally.warned) + ",\"skipped\":" + std::to_string(tally.skipped) + "}\n";
    std::fputs(out.c_str(), stdout);
}

int runValidate(CommandArguments arguments)
{
    if (printHelpIfAsked(arguments, kUsage, kHelp))
        return kExitSuccess;
    const ParsedArguments parsed = parseArguments(
        arguments, {{"--strictness", true}, {"--seconds", true}, {"--seed", true}, {"--json", false}}, 1, 1);
    ValidationOptions options;
    options.plugin = parsed.positional[0];
    if (const auto value = parsed.last("--strictness"))
        options.strictness = static_cast<int>(parseInteger("--strictness", *value, 1, 10));
    if (const auto value = parsed.last("--seconds"))
        options.seconds = parseReal("--seconds", *value, 0.01, 3600.0);
    // The upper bound is 2^32 - 1, so the cast to 32 bits loses nothing.
    if (const auto value = parsed.last("--seed"))
        options.seed = static_cast<std::uint32_t>(parseInteger("--seed", *value, 0, 4294967295LL));
    const bool json = parsed.has("--json");
    std::error_code error;
    if (!isLv2Uri(options.plugin.string()) && !std::filesystem::exists(options.plugin, error))
        failFile(options.plugin.string() + ": no such file");

    std::vector<CheckResult> results;
    bool loaded = true;
    for (const CheckGroup& group : groupsFor(options)) {
        GroupOutcome outcome;
        if (loaded) {
            outcome = runIsolated(group, options);
            // After a fatal outcome the remaining groups are not started but still listed, each as
            // one skipped result.
            loaded = !outcome.fatal;
        } else {
            outcome.results.push_back({std::string(group.name), CheckStatus::skipped, "the plug-in did not load"});
        }
        for (const CheckResult& result : outcome.results) {
            if (!json) {
                std::printf("%-8s%s%s%s\n", statusWord(result.status), result.name.c_str(),
                            result.detail.empty() ? "" : ": ", result.detail.c_str());
                std::fflush(stdout);
            }
            results.push_back(result);
        }
    }

    Tally tally;
    for (const CheckResult& result : results) {
        switch (result.status) {
        case CheckStatus::passed: ++tally.passed; break;
        case CheckStatus::failed: ++tally.failed; break;
        case CheckStatus::warned: ++tally.warned; break;
        default: ++tally.skipped; break;
        }
    }
    if (json) {
        printJson(options, results, tally);
    } else {
        if (tally.skipped > 0)
            std::printf("%d skipped\n", tally.skipped);
        if (tally.warned > 0)
            std::printf("%d warned\n", tally.warned);
        std::printf("%d passed, %d failed\n", tally.passed, tally.failed);
    }
    // Warned and skipped checks leave the exit status alone; one failed check makes it 1.
    return tally.failed > 0 ? 1 : kExitSuccess;
}

}  // namespace

// A const object at namespace scope is local to its file by default; extern gives it the linkage
// other files need to refer to it.
extern const Command validateCommand{"validate", kUsage, "check a plug-in the way demanding hosts drive it",
                                     runValidate};
