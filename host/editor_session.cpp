#include "host/editor_session.h"

#include "host/arguments.h"

#include "host/host_error.h"
#include "host/json_writer.h"

#include <chrono>
#include <thread>

void announceScaleOption(const ParsedArguments& parsed)
{
    for (const ParsedOption& option : parsed.options)
        if (option.name == "--scale")
            EditorWindow::announceScale(parseReal("--scale", option.value, 0.5, EditorWindow::kLargestScale));
}

EditorSession::EditorSession(const std::filesystem::path& pluginPath, const std::vector<PluginSetting>& settings)
    : loaded(pluginPath, host)
{
    if ((loaded.effect().flags & effFlagsHasEditor) == 0)
        failPlugin(pluginPath.string() + ": the plug-in has no editor (flags bit 0 is not set)");
    host.setCanDoSizeWindow(true);
    loaded.open();
    loaded.setSampleRate(44100.0);
    loaded.setBlockSize(512);
    applySettings(loaded, settings);
    loaded.setMainsOn(true);
    readRect();
    if (editorWidth <= 0 || editorHeight <= 0) {
        // Some editors only know their size once open; start with a size of our own then.
        editorWidth = 320;
        editorHeight = 240;
    }
    hostWindow = EditorWindow::create(editorWidth, editorHeight, loaded.effectName() + " - vst2host");
    // The result is not checked: plug-ins disagree on what effEditOpen returns.
    loaded.dispatch(effEditOpen, 0, 0, hostWindow->parentHandle());
    editorOpen = true;
    const int before = editorWidth * 10000 + editorHeight;
    readRect();
    if (editorWidth * 10000 + editorHeight != before)
        hostWindow->resize(editorWidth, editorHeight);
}

EditorSession::~EditorSession()
{
    // The editor's windows live inside ours: close it while ours still exists.
    if (editorOpen)
        loaded.dispatch(effEditClose);
    hostWindow.reset();
    loaded.close();
}

void EditorSession::readRect()
{
    ERect* rect = nullptr;
    loaded.dispatch(effEditGetRect, 0, 0, &rect);
    if (rect != nullptr && rect->right > rect->left && rect->bottom > rect->top) {
        editorWidth = rect->right - rect->left;
        editorHeight = rect->bottom - rect->top;
    }
}

void EditorSession::idle()
{
    hostWindow->pumpEvents();
    loaded.dispatch(effEditIdle);
    int width = 0, height = 0;
    host.requestedWindowSize(width, height);
    if (width > 0 && height > 0 && (width != editorWidth || height != editorHeight)) {
        editorWidth = width;
        editorHeight = height;
        hostWindow->resize(width, height);
    }
}

void EditorSession::idleUntilSettled()
{
    constexpr int kMaxRounds = 300;  // 10 ms each: three seconds at most
    // A freshly opened editor may show a still, half-drawn window while its toolkit starts
    // (a cold first run of one drew a large black area at first): give it this long first.
    const int minimumRounds = settledOnce ? 0 : 50;
    settledOnce = true;
    RgbImage previous;
    int sameInARow = 0;
    for (int round = 1; round <= kMaxRounds; ++round) {
        idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (round % 5 != 0 || round < minimumRounds)
            continue;
        RgbImage now = hostWindow->capture();
        sameInARow = (now.pixels == previous.pixels && now.width == previous.width) ? sameInARow + 1 : 0;
        if (sameInARow >= 2)
            return;
        previous = std::move(now);
    }
}

std::vector<std::string> EditorSession::newAutomationLines()
{
    std::vector<std::string> lines;
    for (const AutomationEvent& event : host.takeNewAutomationEvents()) {
        std::string name = event.index >= 0 && event.index < loaded.numParameters() ? loaded.parameterName(event.index)
                                                                                      : std::string("?");
        lines.push_back("automation: parameter " + std::to_string(event.index) + " (" + name +
                        ") = " + jsonFloat(event.value));
    }
    return lines;
}
