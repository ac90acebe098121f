// Group 1, entry and record: both entry names, the record's magic, fields and function
// pointers, the flags against the answers, and the unique ID across instances.
#include "host/formats/vst2/vst2_library.h"
#include "host/validate/validation.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Hosts ignore the reserved bytes; a plug-in that leaves them unset departs from the
// interface without harm.
void checkFreshRecord(const std::string& entryName, const AEffect& effect, Findings& findings)
{
    // The host owns resvd1 and resvd2 (JUCE's host writes resvd2); future is reserved.
    if (effect.resvd1 != 0 || effect.resvd2 != 0)
        findings.departure(kStrictFrom, entryName + ": the host's reserved fields are not zero");
    if (std::any_of(std::begin(effect.future), std::end(effect.future), [](char c) { return c != 0; }))
        findings.departure(kStrictFrom, entryName + ": the reserved tail (future) is not zero");
}

void checkEntryNames(const ValidationOptions& options, CheckLog& log)
{
    const std::unique_ptr<Vst2Library> library = Vst2Library::open(options.plugin);
    Findings findings(options.strictness);
    int created = 0;
    for (const char* name : {"VSTPluginMain", "main"}) {
        const VstPluginEntry entry = library->entryNamed(name);
        if (entry == nullptr) {
            // Hosts look for VSTPluginMain first and fall back to main; old hosts know only main.
            if (options.strictness >= 3)
                findings.departure(kStrictFrom, std::string(name) + " is not exported (hosts look for either)");
            continue;
        }
        Vst2HostContext host;
        AEffect* effect = nullptr;
        {
            const Vst2HostContext::EntryScope scope(host);
            effect = entry(&Vst2HostContext::callback);
        }
        if (effect == nullptr) {
            findings.defect(std::string(name) + " returned no effect to a host answering version 2400");
            continue;
        }
        if (effect->magic != kEffectMagic) {
            findings.defect(std::string(name) + " returned a record without the VST 2 magic: " +
                            fourCharText(effect->magic));
            continue;  // not a record we may call
        }
        checkFreshRecord(name, *effect, findings);
        host.attach(effect);
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        ++created;
    }
    if (created == 0 && findings.defects.empty())
        findings.defect("neither VSTPluginMain nor main is exported");
    log.judge("names", findings, "VSTPluginMain and main each create an effect with the magic 'VstP'");
}

void checkRecord(const ValidationOptions& options, CheckLog& log, Instance& instance)
{
    const AEffect& e = instance.effect();
    Findings findings(options.strictness);
    std::vector<std::string>& problems = findings.defects;
    // Multi-output instruments pass 64 channels; hosts that take fewer just leave some unused.
    if (e.numInputs < 0 || e.numInputs > 1024)
        problems.push_back("numInputs " + std::to_string(e.numInputs) + " is outside 0 to 1,024");
    else if (e.numInputs > 64)
        findings.departure(kStrictFrom, "numInputs " + std::to_string(e.numInputs) + " is more than 64");
    if (e.numOutputs < 1 || e.numOutputs > 1024)
        problems.push_back("numOutputs " + std::to_string(e.numOutputs) + " is outside 1 to 1,024");
    else if (e.numOutputs > 64)
        findings.departure(kStrictFrom, "numOutputs " + std::to_string(e.numOutputs) + " is more than 64");
    if (e.numParams < 0 || e.numParams > 100000)
        problems.push_back("numParams " + std::to_string(e.numParams) + " is not a sensible count");
    if (e.numPrograms < 0 || (options.strictness >= 6 && e.numPrograms < 1))
        problems.push_back("numPrograms " + std::to_string(e.numPrograms) +
                           " (hosts expect at least one program)");
    if (e.dispatcher == nullptr || e.setParameter == nullptr || e.getParameter == nullptr)
        problems.push_back("a dispatcher, setParameter or getParameter pointer is null");
    if (e.process == nullptr)
        findings.departure(kStrictFrom, "process is null (2.4 hosts never call it, 2.3 hosts do: keep a valid stub)");
    if ((e.flags & effFlagsCanReplacing) != 0 && e.processReplacing == nullptr)
        problems.push_back("effFlagsCanReplacing is set but processReplacing is null");
    if (options.strictness >= 4 && (e.flags & effFlagsCanReplacing) == 0)
        problems.push_back("effFlagsCanReplacing is not set (2.4 hosts call processReplacing only)");
    if ((e.flags & effFlagsCanDoubleReplacing) != 0 && e.processDoubleReplacing == nullptr)
        problems.push_back("effFlagsCanDoubleReplacing is set but processDoubleReplacing is null");
    if (e.initialDelay < 0)
        problems.push_back("initialDelay " + std::to_string(e.initialDelay) + " is negative");
    const VstInt32 category = instance->category();
    if (category < 0 || category >= kPlugCategMaxCount)
        problems.push_back("effGetPlugCategory answers " + std::to_string(category));
    std::string flags;
    for (const std::string& name : flagNames(e.flags))
        flags += (flags.empty() ? "" : " ") + name;
    log.judge("record", findings,
                   std::to_string(e.numInputs) + " in, " + std::to_string(e.numOutputs) + " out, " +
                       std::to_string(e.numParams) + " parameters, " + std::to_string(e.numPrograms) +
                       " programs, flags " + std::to_string(e.flags) + " (" + flags + "), VST version " +
                       std::to_string(instance->vstVersion()));
}

void checkEditorFlag(const ValidationOptions& options, CheckLog& log, Instance& instance)
{
    const bool flagged = (instance.effect().flags & effFlagsHasEditor) != 0;
    ERect* rect = nullptr;
    const VstIntPtr answer = instance->dispatch(effEditGetRect, 0, 0, &rect);
    // Hosts open the editor at a size of their own and ask again once it is open.
    Findings findings(options.strictness);
    if (flagged) {
        if (answer == 0 || rect == nullptr)
            findings.departure(kStrictFrom, "effFlagsHasEditor is set but effEditGetRect gives no rectangle before open");
        else if (rect->right <= rect->left || rect->bottom <= rect->top)
            findings.departure(kStrictFrom, "effFlagsHasEditor is set but the rectangle before open is empty");
        if (!findings.departures.empty() || !findings.defects.empty())
            log.judge("editor-flag", findings);
        else
            log.pass("editor-flag", "has an editor of " + std::to_string(rect->right - rect->left) + " by " +
                                        std::to_string(rect->bottom - rect->top));
    } else if (answer != 0 && rect != nullptr && rect->right > rect->left && rect->bottom > rect->top) {
        log.fail("editor-flag", "effFlagsHasEditor is not set but effEditGetRect gives an editor rectangle");
    } else {
        log.pass("editor-flag", "no editor, and effEditGetRect gives none");
    }
}

// Plug-in scanners run without a display and ask for the editor's rectangle; a crash there
// costs a scan, not a session, so it is a note. A child process of its own, without DISPLAY,
// made before this process loads the plug-in: a toolkit's connection to the X server must
// not be shared with the child.
void checkHeadlessRect(const ValidationOptions& options, CheckLog& log)
{
#if defined(_WIN32)
    (void)options;
    (void)log;
#else
    constexpr int kNoEditor = 3;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        unsetenv("DISPLAY");
        int status = kNoEditor;
        try {
            Instance instance(options.plugin);
            if ((instance.effect().flags & effFlagsHasEditor) != 0) {
                ERect* rect = nullptr;
                instance->dispatch(effEditGetRect, 0, 0, &rect);
                status = 0;
            }
        } catch (...) {
        }
        _exit(status);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (child > 0 && waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == kNoEditor)
        return;
    if (child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        log.pass("headless-rect", "effEditGetRect with no X display returns");
    else
        log.warn("headless-rect", "effEditGetRect with no X display (DISPLAY unset) " +
                                      std::string(child > 0 && WIFSIGNALED(status)
                                                      ? "crashed with signal " + std::to_string(WTERMSIG(status))
                                                      : "did not return normally") +
                                      "; headless plug-in scanners call it");
#endif
}

// A plug-in built with -ffast-math switches the thread that loads it to flush-to-zero; in a
// host that thread is the UI thread and its audio threads keep their own mode, so the
// validator processes in a plain thread's mode whatever the plug-in did, and says so here.
void checkFloatingPointMode(const ValidationOptions& options, CheckLog& log)
{
    usePlainFloatingPointMode();
    const std::string before = floatingPointMode();
    std::string after;
    {
        Vst2HostContext host;
        Vst2Plugin plugin(options.plugin, host);
        after = floatingPointMode();
        plugin.open();
        if (after == before)
            after = floatingPointMode();
        plugin.close();
    }
    usePlainFloatingPointMode();
    if (after == before)
        log.pass("float-mode", "loading and opening the plug-in left the thread's floating-point mode as it was (" +
                                   before + ")");
    else
        log.warn("float-mode", "loading the plug-in changed the loading thread's floating-point mode from " + before +
                                   " to " + after +
                                   " (built with -ffast-math?); the validator processes in a plain thread's mode");
}

void checkUniqueId(const ValidationOptions& options, CheckLog& log)
{
    const int count = options.strictness >= 5 ? 8 : 3;
    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < count; ++i)
        instances.push_back(std::make_unique<Instance>(options.plugin));
    std::vector<std::string> problems;
    const AEffect& first = instances.front()->effect();
    for (auto& instance : instances) {
        const AEffect& e = instance->effect();
        if (e.uniqueID != first.uniqueID)
            problems.push_back("instances report different unique IDs: " + fourCharText(first.uniqueID) + " and " +
                               fourCharText(e.uniqueID));
        if (e.numParams != first.numParams || e.numPrograms != first.numPrograms || e.flags != first.flags ||
            e.numInputs != first.numInputs || e.numOutputs != first.numOutputs)
            problems.push_back("instances report different counts or flags");
    }
    if (first.uniqueID == 0)
        problems.push_back("the unique ID is 0 (hosts store and find plug-ins by it)");
    if (options.strictness >= 3 && first.uniqueID == kPlaceholderUniqueId)
        problems.push_back("the unique ID is the base classes' placeholder 'NoEf'");
    std::string summary = "'";
    summary += fourCharText(first.uniqueID);
    summary += "' (bytes in memory '" + fourCharMemoryText(first.uniqueID) + "') in all of " + std::to_string(count) +
               " instances alive at once";
    log.expectNone("unique-id", problems, summary);
}

}  // namespace

void checkEntry(const ValidationOptions& options, CheckLog& log)
{
    // Loading through the host's loader first: an entry that gives no effect or a record
    // without the magic ends the validation here (the caller reports it as the load check).
    checkHeadlessRect(options, log);
    checkFloatingPointMode(options, log);
    Instance instance(options.plugin);
    checkEntryNames(options, log);
    checkRecord(options, log, instance);
    checkEditorFlag(options, log, instance);
    checkUniqueId(options, log);
}
