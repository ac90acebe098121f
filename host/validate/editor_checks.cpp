// Group 8, editor (when flagged): the rectangle before open, many open-idle-close cycles on
// a window of ours, the requests hosts send out of order, and parameter changes from a second
// thread while the editor opens, idles and closes. Needs a window system (Xvfb will do).
#include "host/editor_window.h"
#include "host/host_error.h"
#include "host/validate/validation.h"

#include <atomic>
#include <memory>
#include <random>
#include <thread>

namespace {

struct Rect {
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

Rect readRect(Plugin& plugin)
{
    ERect* rect = nullptr;
    if (plugin.dispatch(effEditGetRect, 0, 0, &rect) == 0 || rect == nullptr)
        return {};
    return {rect->right - rect->left, rect->bottom - rect->top};
}

std::string sizeText(const Rect& rect) { return std::to_string(rect.width) + " by " + std::to_string(rect.height); }

// One open, a few idle rounds, one close; problems go to `problems`.
void cycle(Plugin& plugin, EditorWindow& window, const Rect& expected, int number, std::vector<std::string>& problems)
{
    plugin.dispatch(effEditOpen, 0, 0, window.parentHandle());
    for (int i = 0; i < 3; ++i) {
        window.pumpEvents();
        plugin.dispatch(effEditIdle);
    }
    if (const Rect open = readRect(plugin); !(open == expected))
        problems.push_back("cycle " + std::to_string(number) + ": the rectangle while open is " + sizeText(open) +
                           " instead of " + sizeText(expected));
    plugin.dispatch(effEditClose);
    window.pumpEvents();
}

}  // namespace

void checkEditor(const ValidationOptions& options, CheckLog& log)
{
    Instance instance(options.plugin);
    Plugin& plugin = *instance;
    if ((instance.effect().flags & effFlagsHasEditor) == 0) {
        log.skip("editor", "the plug-in has no editor (effFlagsHasEditor is not set)");
        return;
    }
    const Rect before = readRect(plugin);
    if (before.width <= 0 || before.height <= 0 || before.width > 8192 || before.height > 8192) {
        log.fail("rect", "effEditGetRect before open gives " + sizeText(before));
        return;
    }
    log.pass("rect", sizeText(before) + " before open, without a window");

    std::unique_ptr<EditorWindow> window;
    try {
        window = EditorWindow::create(before.width, before.height, "vst2host validate");
    } catch (const HostError& error) {
        for (const char* check : {"open-close", "out-of-order", "concurrent"})
            log.skip(check, std::string("no window system: ") + error.what());
        return;
    }

    const int cycles = options.strictness >= 8 ? 100 : 50;
    std::vector<std::string> problems;
    for (int i = 1; i <= cycles; ++i)
        cycle(plugin, *window, before, i, problems);
    log.expectNone("open-close", problems,
                   std::to_string(cycles) + " times open, idle and close in a window of ours, the rectangle unchanged");

    // What some hosts do: idle and close without open, open twice, close twice.
    problems.clear();
    plugin.dispatch(effEditIdle);
    plugin.dispatch(effEditClose);
    plugin.dispatch(effEditOpen, 0, 0, window->parentHandle());
    plugin.dispatch(effEditOpen, 0, 0, window->parentHandle());
    for (int i = 0; i < 3; ++i) {
        window->pumpEvents();
        plugin.dispatch(effEditIdle);
    }
    plugin.dispatch(effEditClose);
    plugin.dispatch(effEditClose);
    plugin.dispatch(effEditIdle);
    cycle(plugin, *window, before, 0, problems);
    log.expectNone("out-of-order", problems, "idle and close before open, open twice, close twice, then a clean cycle");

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
            for (VstInt32 i = 0; i < plugin.numParameters(); ++i, ++changes)
                plugin.setParameter(i, unit(random));
    });
    for (int i = 1; i <= rounds; ++i)
        cycle(plugin, *window, before, i, problems);
    stop.store(true);
    automation.join();
    log.expectNone("concurrent", problems,
                   std::to_string(rounds) + " cycles during " + std::to_string(changes.load()) +
                       " parameter changes from a second thread");
}
