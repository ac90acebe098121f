// Group 8, editor (when flagged): the rectangle before open, many open-idle-close cycles in
// a window of ours, parameter changes from a second thread (one a millisecond, as automation
// reaches a plug-in) while the editor opens, idles and closes, and the requests hosts send
// out of order, each on a fresh instance. Needs a window system (Xvfb will do); the
// validator prepares it as a desktop would be before the plug-in is created
// (EditorWindow::prepareDesktop).
#include "host/editor_window/editor_window.h"
#include "host/support/host_error.h"
#include "host/validate/hosted_checks.h"
#include "host/validate/validation.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>

namespace {

struct Rect {
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

Rect readRect(Vst2Plugin& plugin)
{
    ERect* rect = nullptr;
    if (plugin.dispatch(effEditGetRect, 0, 0, &rect) == 0 || rect == nullptr)
        return {};
    return {rect->right - rect->left, rect->bottom - rect->top};
}

std::string sizeText(const Rect& rect) { return std::to_string(rect.width) + " by " + std::to_string(rect.height); }

bool usable(const Rect& rect) { return rect.width > 0 && rect.height > 0 && rect.width <= 8192 && rect.height <= 8192; }

// One open, a few idle rounds, one close; problems go to `problems`. An editor that knows
// its size only once open sets `expected` in its first cycle.
void cycle(Vst2Plugin& plugin, EditorWindow& window, Rect& expected, int number, std::vector<std::string>& problems)
{
    plugin.dispatch(effEditOpen, 0, 0, window.parentHandle());
    for (int i = 0; i < 3; ++i) {
        window.pumpEvents();
        plugin.dispatch(effEditIdle);
    }
    if (!usable(expected))
        expected = readRect(plugin);
    if (const Rect open = readRect(plugin); !(open == expected))
        problems.push_back("cycle " + std::to_string(number) + ": the rectangle while open is " + sizeText(open) +
                           " instead of " + sizeText(expected));
    plugin.dispatch(effEditClose);
    window.pumpEvents();
}

}  // namespace

void checkEditor(const ValidationOptions& options, CheckLog& log)
{
    EditorWindow::prepareDesktop();
    Instance instance(options.plugin);
    Vst2Plugin& plugin = *instance;
    if ((instance.effect().flags & effFlagsHasEditor) == 0) {
        log.skip("editor", "the plug-in has no editor (effFlagsHasEditor is not set)");
        return;
    }
    Rect before = readRect(plugin);
    // Hosts open such an editor at a size of their own and ask again once it is open.
    Findings rect(options.strictness);
    if (!usable(before))
        rect.departure(kStrictFrom, "effEditGetRect before open gives " + sizeText(before) +
                                        " (the size is known only once open)");
    log.judge("rect", rect, sizeText(before) + " before open, without a window");

    std::unique_ptr<EditorWindow> window;
    try {
        window = usable(before) ? EditorWindow::create(before.width, before.height, "veltrana-host validate")
                                : EditorWindow::create(320, 240, "veltrana-host validate");
    } catch (const HostError& error) {
        for (const char* check : {"open-close", "concurrent", "idle-before-open", "close-twice", "open-twice", "resize", "several"})
            log.skip(check, std::string("no window system: ") + error.what());
        return;
    }

    const int cycles = options.strictness >= 8 ? 100 : 50;
    std::vector<std::string> problems;
    for (int i = 1; i <= cycles; ++i)
        cycle(plugin, *window, before, i, problems);
    log.expectNone("open-close", problems,
                   std::to_string(cycles) + " times open, idle and close in a window of ours, the rectangle unchanged");

    // Parameter changes from a second thread while the editor opens, idles and closes.
    problems.clear();
    std::atomic<bool> stop{false};
    std::atomic<long> changes{0};
    const int rounds = options.strictness >= 8 ? 40 : 20;
    // The editor stays on this (the UI) thread; the changes come from a thread of their own.
    std::thread automation([&] {
        std::mt19937 random(options.seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        while (!stop.load())
            for (VstInt32 i = 0; i < plugin.numParameters() && !stop.load(); ++i, ++changes) {
                plugin.setParameter(i, unit(random));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
    });
    for (int i = 1; i <= rounds; ++i) {
        // Some editors change their size with the settings: any size will do here.
        Rect whatever;
        cycle(plugin, *window, whatever, i, problems);
    }
    stop.store(true);
    automation.join();
    log.expectNone("concurrent", problems,
                   std::to_string(rounds) + " cycles during " + std::to_string(changes.load()) +
                       " parameter changes from a second thread, one a millisecond");

    // What some hosts do, each on a fresh instance so that no step inherits another's damage,
    // and in this order so that a crash (which ends the group) names its step: idle and
    // close without open; close twice; open twice without a close.
    std::vector<std::string> steps;
    {
        Instance fresh(options.plugin);
        fresh->dispatch(effEditIdle);
        fresh->dispatch(effEditClose);
        cycle(*fresh, *window, before, 0, steps);
        log.expectNone("idle-before-open", steps, "effEditIdle and effEditClose before any effEditOpen, then a clean cycle");
    }
    steps.clear();
    {
        Instance fresh(options.plugin);
        cycle(*fresh, *window, before, 0, steps);
        fresh->dispatch(effEditClose);
        fresh->dispatch(effEditIdle);
        cycle(*fresh, *window, before, 0, steps);
        log.expectNone("close-twice", steps, "effEditClose twice, idle after close, then a clean cycle");
    }
    steps.clear();
    {
        Instance fresh(options.plugin);
        fresh->dispatch(effEditOpen, 0, 0, window->parentHandle());
        cycle(*fresh, *window, before, 0, steps);
        cycle(*fresh, *window, before, 0, steps);
        log.expectNone("open-twice", steps, "effEditOpen twice without a close, idle, one close, then a clean cycle");
    }
    checkHostedEditorResizeAndSeveral(options, log, hostedFactory(options));
}
