// The editor checks every format with an editor takes, through the format's own editor calls
// in windows of ours: open and close again and again, a second open in a new window, close
// twice, idle and close before open, a resize the editor asks for, and several instances'
// editors open at once. Needs a window system (Xvfb will do); skipped without one.
#include "host/validate/hosted_checks.h"

#include "host/editor_window/editor_window.h"
#include "host/support/host_error.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kTitle = "veltrana-host validate";
// The largest width or height a size may have, 8192 itself included. Anything above it counts as
// unusable, and no window of such a size is asked for.
constexpr int kLargest = 8192;

std::string sizeText(const EditorSize& size) { return std::to_string(size.width) + " by " + std::to_string(size.height); }

// An unknown size is unusable as well, so a caller that must tell "not told" from "too large" has
// to ask known() first, as checkResize does.
bool usable(const EditorSize& size) { return size.known() && size.width <= kLargest && size.height <= kLargest; }

// A fresh instance prepared as a host prepares one before showing its editor.
std::unique_ptr<HostedPlugin> prepared(const HostedFactory& make)
{
    std::unique_ptr<HostedPlugin> plugin = make();
    plugin->prepare(kHostedRate, 512);
    return plugin;
}

// The size is asked before the editor is open. The caller owns the window and keeps it until the
// editor in it is closed.
std::unique_ptr<EditorWindow> windowFor(HostedPlugin& plugin)
{
    const EditorSize size = plugin.editorSize();
    // An editor that reports no size yet, or one beyond the limit, still gets a window to open in;
    // whether the size is acceptable is judged by the checks themselves.
    return usable(size) ? EditorWindow::create(size.width, size.height, kTitle) : EditorWindow::create(320, 240, kTitle);
}

// Each round handles the window's events before the plug-in's own idle call. A caller that takes
// turns between several editors passes 1, so that no editor gets three rounds in a row.
void idle(HostedPlugin& plugin, EditorWindow& window, int rounds = 3)
{
    for (int i = 0; i < rounds; ++i) {
        window.pumpEvents();
        plugin.idleEditor();
    }
}

// One open, a few idle rounds, one close; the size while open is recorded in `expected` the
// first time and compared with it afterwards.
void cycle(HostedPlugin& plugin, EditorWindow& window, EditorSize& expected, const std::string& what,
           std::vector<std::string>& problems)
{
    try {
        plugin.openEditor(window.parentHandle());
    } catch (const HostError& error) {
        // The status is kept and the step put in front, because guarded records nothing but the
        // text: a refusal at the third open then reads "cycle 3: ...".
        throw HostError(error.status(), what + ": " + error.what());
    }
    idle(plugin, window);
    // Read after the idle rounds, so that an editor which settles its size while handling its
    // first events is measured at the size it ends up with.
    const EditorSize open = plugin.editorSize();
    // A size that is still unknown after this open leaves `expected` unknown, and the next cycle
    // tries again; an editor that never tells its size is therefore never compared.
    if (!expected.known())
        expected = open;
    else if (open.width != expected.width || open.height != expected.height)
        problems.push_back(what + ": the editor's size while open is " + sizeText(open) + " instead of " +
                           sizeText(expected));
    plugin.closeEditor();
    // Events left over from the close are handled now, before the caller opens in this window
    // again or destroys it.
    window.pumpEvents();
}

// Runs `steps`, turning a refusal the back end reports into a problem of the check.
void guarded(const std::function<void()>& steps, std::vector<std::string>& problems)
{
    // A throw abandons the remaining steps, but problems recorded before it stay in the list and
    // the objects the steps own are freed on the way out. Exceptions other than HostError pass
    // through to the caller.
    try {
        steps();
    } catch (const HostError& error) {
        problems.push_back(error.what());
    }
}

void checkResize(const HostedFactory& make, CheckLog& log)
{
    std::vector<std::string> problems;
    // Set by the branch that runs, since the text of a pass depends on whether the editor asked
    // for a size at all.
    std::string passed;
    guarded(
        [&] {
            std::unique_ptr<HostedPlugin> plugin = prepared(make);
            std::unique_ptr<EditorWindow> window = windowFor(*plugin);
            plugin->openEditor(window->parentHandle());
            idle(*plugin, *window);
            // The request may come while the editor opens or while it idles, so it is looked for
            // after both.
            const EditorSize asked = plugin->takeResizeRequest();
            if (!asked.known()) {
                passed = "the editor asks for no other size; its window kept";
            } else if (!usable(asked)) {
                problems.push_back("the editor asked for a window of " + sizeText(asked));
            } else {
                // The host gives the window the size asked for; the editor then keeps to it.
                window->resize(asked.width, asked.height);
                // The editor needs its events and idle calls to notice the new window size before
                // it is asked what it made of it.
                idle(*plugin, *window);
                const EditorSize now = plugin->editorSize();
                // An editor that does not tell its size passes here; a mismatch needs a size it
                // states itself.
                if (now.known() && (now.width != asked.width || now.height != asked.height))
                    problems.push_back("the editor asked for " + sizeText(asked) + " and, given it, says it is " +
                                       sizeText(now));
                // Asking again for the same size is accepted. Given 800 by 600, a new request for
                // 810 by 600 is a problem, as host and editor could go on resizing each other.
                if (const EditorSize again = plugin->takeResizeRequest(); again.known() &&
                                                                          (again.width != asked.width || again.height != asked.height))
                    problems.push_back("the editor, given the " + sizeText(asked) + " it asked for, asks for " +
                                       sizeText(again));
                passed = "the editor asked for " + sizeText(asked) + " and, given it, keeps it";
            }
            plugin->closeEditor();
            window->pumpEvents();
        },
        problems);
    log.expectNone("resize", problems, passed);
}

void checkSeveral(const HostedFactory& make, CheckLog& log)
{
    constexpr int kEditors = 3;
    std::vector<std::string> problems;
    guarded(
        [&] {
            // The three lists share one index: instance i is shown in window i and reports size i.
            std::vector<std::unique_ptr<HostedPlugin>> plugins;
            std::vector<std::unique_ptr<EditorWindow>> windows;
            std::vector<EditorSize> sizes;
            for (int i = 0; i < kEditors; ++i) {
                plugins.push_back(prepared(make));
                windows.push_back(windowFor(*plugins.back()));
                plugins.back()->openEditor(windows.back()->parentHandle());
            }
            // The editors take turns, 0, 1, 2 and then 0 again, for five rounds, so that state
            // they share is touched by each of them while the others are open.
            for (int round = 0; round < 5; ++round)
                for (int i = 0; i < kEditors; ++i)
                    idle(*plugins[static_cast<std::size_t>(i)], *windows[static_cast<std::size_t>(i)], 1);
            // The sizes are read while all the editors are still open, since closing one might
            // change what the others report.
            for (auto& plugin : plugins)
                sizes.push_back(plugin->editorSize());
            // The first editor is the measure for the others. Messages count from 1, so index 1 is
            // "editor 2".
            for (int i = 1; i < kEditors; ++i)
                if (sizes[static_cast<std::size_t>(i)].width != sizes[0].width ||
                    sizes[static_cast<std::size_t>(i)].height != sizes[0].height)
                    problems.push_back("editor " + std::to_string(i + 1) + " is " + sizeText(sizes[static_cast<std::size_t>(i)]) +
                                       ", the first " + sizeText(sizes[0]));
            // Closed in the opposite order: the last one opened goes first.
            for (int i = kEditors - 1; i >= 0; --i) {
                // After each close the editors still open idle once more: closing index 2 is
                // followed by idling 0 and 1, closing 1 by idling 0. A close that tears down
                // something shared shows up there.
                plugins[static_cast<std::size_t>(i)]->closeEditor();
                for (int j = 0; j < i; ++j)
                    idle(*plugins[static_cast<std::size_t>(j)], *windows[static_cast<std::size_t>(j)], 1);
            }
        },
        problems);
    log.expectNone("several", problems,
                   std::to_string(kEditors) + " instances' editors open at once in windows of their own, idled together, closed in turn");
}

// The reason the editor checks cannot run, or empty: no editor, or no window system.
std::string unavailable(const HostedFactory& make)
{
    // Made outside the try block, so that a plug-in that cannot be made or prepared is not
    // mistaken for a missing window system.
    std::unique_ptr<HostedPlugin> plugin = prepared(make);
    if (const std::string why = plugin->editorUnavailable(); !why.empty())
        return why;
    try {
        // The window is dropped at once; all that matters is whether one can be created.
        EditorWindow::create(64, 64, kTitle);
    } catch (const HostError& error) {
        return std::string("no window system: ") + error.what();
    }
    return {};
}

}  // namespace

// Runs the last two editor checks without the open and close cycles. When they cannot run, each is
// skipped under its own name with the same reason.
void checkHostedEditorResizeAndSeveral(const ValidationOptions&, CheckLog& log, const HostedFactory& make)
{
    if (const std::string why = unavailable(make); !why.empty()) {
        for (const char* check : {"resize", "several"})
            log.skip(check, why);
        return;
    }
    checkResize(make, log);
    checkSeveral(make, log);
}

void checkHostedEditor(const ValidationOptions& options, CheckLog& log, const HostedFactory& make)
{
    // A plug-in without an editor gets a single skip named "editor". A missing window system is
    // found further down and skips the six checks by name.
    std::unique_ptr<HostedPlugin> probe = prepared(make);
    if (const std::string why = probe->editorUnavailable(); !why.empty()) {
        log.skip("editor", why);
        return;
    }
    // Freed first, because unavailable makes an instance of its own.
    probe.reset();
    if (const std::string why = unavailable(make); !why.empty()) {
        for (const char* check : {"open-close", "open-twice", "close-twice", "idle-before-open", "resize", "several"})
            log.skip(check, why);
        return;
    }
    const int cycles = options.strictness >= kStrictFrom ? 20 : 10;
    std::vector<std::string> problems;
    // Filled by the first cycle that learns a size, then copied by the later checks as their
    // reference. If it stays unknown, each of them takes the first size it sees itself.
    EditorSize expected;
    guarded(
        [&] {
            std::unique_ptr<HostedPlugin> plugin = prepared(make);
            std::unique_ptr<EditorWindow> window = windowFor(*plugin);
            for (int i = 1; i <= cycles; ++i)
                cycle(*plugin, *window, expected, "cycle " + std::to_string(i), problems);
        },
        problems);
    // An editor may leave its size to its window (an LV2 UI without ui:resize): unknown here.
    if (problems.empty() && expected.known() && !usable(expected))
        problems.push_back("the editor's size while open is " + sizeText(expected));
    log.expectNone("open-close", problems,
                   std::to_string(cycles) + " times open, idle and close in a window of ours, the size unchanged (" +
                       (expected.known() ? sizeText(expected) : std::string("not told to the host")) + ")");

    // Hosts destroy their window with the editor and make a new one for the next open.
    problems.clear();
    guarded(
        [&] {
            std::unique_ptr<HostedPlugin> plugin = prepared(make);
            // A copy, so that this check can fill in an unknown size without changing the
            // reference of the checks after it.
            EditorSize size = expected;
            {
                // The inner block destroys the first window before the second is created, and
                // cycle has closed the editor by then.
                std::unique_ptr<EditorWindow> first = windowFor(*plugin);
                cycle(*plugin, *first, size, "the first open", problems);
            }
            std::unique_ptr<EditorWindow> second = windowFor(*plugin);
            cycle(*plugin, *second, size, "the second open, in a new window", problems);
        },
        problems);
    log.expectNone("open-twice", problems, "opened again in a new window after a close, the same size");

    problems.clear();
    guarded(
        [&] {
            std::unique_ptr<HostedPlugin> plugin = prepared(make);
            std::unique_ptr<EditorWindow> window = windowFor(*plugin);
            EditorSize size = expected;
            cycle(*plugin, *window, size, "the first cycle", problems);
            // The second close in a row, as cycle already ended with one. The idle call after it
            // also finds no editor open, and the cycle that follows shows that the instance still
            // opens at its usual size.
            plugin->closeEditor();
            plugin->idleEditor();
            cycle(*plugin, *window, size, "a cycle after closing twice", problems);
        },
        problems);
    log.expectNone("close-twice", problems, "closed twice, idle after close, then a clean cycle");

    problems.clear();
    guarded(
        [&] {
            std::unique_ptr<HostedPlugin> plugin = prepared(make);
            std::unique_ptr<EditorWindow> window = windowFor(*plugin);
            // Neither call returns anything to compare, so the evidence is that no HostError comes
            // out and that the cycle afterwards works.
            plugin->idleEditor();
            plugin->closeEditor();
            EditorSize size = expected;
            cycle(*plugin, *window, size, "a cycle after idle and close before open", problems);
        },
        problems);
    log.expectNone("idle-before-open", problems, "idle and close before any open, then a clean cycle");

    checkResize(make, log);
    checkSeveral(make, log);
}
