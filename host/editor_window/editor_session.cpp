#include "host/editor_window/editor_session.h"

#include "host/commands/arguments.h"

#include "host/support/host_error.h"
#include "host/support/json_writer.h"
#include "host/support/program_name.h"

#include <chrono>
#include <thread>

std::optional<double> scaleOption(const ParsedArguments& parsed)
{
    std::optional<double> scale;
    for (const ParsedOption& option : parsed.options)
        if (option.name == "--scale")
            scale = parseReal("--scale", option.value, 0.5, EditorWindow::kLargestScale);
    return scale;
}

EditorSession::EditorSession(const std::string& pluginName, const std::vector<PluginSetting>& settings,
                             std::optional<double> scale)
    : loaded(openPlugin(pluginName, host))
{
    if (const std::string why = loaded->editorUnavailable(); !why.empty())
        failPlugin(pluginName + ": " + why);
    loaded->prepare(44100.0, 512);
    applySettings(*loaded, settings);
    // The editor reads the desktop's scale when it is sized and opened, not before.
    if (scale && !loaded->setEditorScale(*scale))
        EditorWindow::announceScale(*scale);
    EditorSize size = loaded->editorSize();
    if (!size.known())
        size = {320, 240};  // some editors only know their size once open; a size of our own until then
    editorWidth = size.width;
    editorHeight = size.height;
    hostWindow = EditorWindow::create(editorWidth, editorHeight, this->pluginName() + " - " + std::string(programName()));
    loaded->openEditor(hostWindow->parentHandle());
    editorOpen = true;
    const EditorSize opened = loaded->editorSize();
    if (opened.known() && (opened.width != editorWidth || opened.height != editorHeight))
        resizeTo(opened);
}

EditorSession::~EditorSession()
{
    // The editor's windows live inside ours: close it while ours still exists.
    if (editorOpen)
        loaded->closeEditor();
    hostWindow.reset();
    loaded.reset();
}

std::string EditorSession::pluginName()
{
    const auto rows = loaded->identityRows();
    return rows.empty() ? loaded->location() : rows.front().second;
}

void EditorSession::resizeTo(const EditorSize& size)
{
    editorWidth = size.width;
    editorHeight = size.height;
    hostWindow->resize(size.width, size.height);
}

void EditorSession::idle()
{
    hostWindow->pumpEvents();
    loaded->idleEditor();
    const EditorSize asked = loaded->takeResizeRequest();
    if (asked.known() && (asked.width != editorWidth || asked.height != editorHeight))
        resizeTo(asked);
    for (const ReportedChange& change : loaded->takeReportedChanges())
        reported.push_back(change);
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
    for (const ReportedChange& change : loaded->takeReportedChanges())
        reported.push_back(change);
    std::vector<std::string> lines;
    for (const ReportedChange& change : reported) {
        const std::string name = change.index >= 0 && change.index < loaded->numParameters()
                                     ? loaded->parameterName(change.index)
                                     : std::string("?");
        lines.push_back("automation: parameter " + std::to_string(change.index) + " (" + name +
                        ") = " + jsonFloat(static_cast<float>(change.value)));
    }
    reported.clear();
    return lines;
}
