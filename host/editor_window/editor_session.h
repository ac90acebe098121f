// A plug-in of any format with its editor open in a window of ours, for snapshot and edit:
// load, prepare (sample rate, block size), settings, then the editor's size, our window, the
// editor opened in it through the format's own calls; closed in the reverse order. The
// editor is the controller's side: no audio runs meanwhile.
#pragma once

#include "host/commands/plugin_options.h"
#include "host/editor_window/editor_window.h"
#include "host/formats/hosted_plugin.h"
#include "host/formats/vst2/vst2_host_callback.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ParsedArguments;

// The --scale option of snapshot and edit, checked; none when not given.
std::optional<double> scaleOption(const ParsedArguments& parsed);

class EditorSession {
public:
    // A scale, when given, goes to the editor through its format's own call before it opens
    // (HostedPlugin::setEditorScale); an editor that takes none from the host (VST 2) is told
    // it through the desktop (EditorWindow::announceScale). Throws a plug-in problem when the
    // plug-in has no editor or its editor will not open, kExitUnavailable when there is no
    // display or the scale cannot be told. UI thread, as is everything here.
    EditorSession(const std::string& pluginName, const std::vector<PluginSetting>& settings,
                  std::optional<double> scale);
    ~EditorSession();
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    HostedPlugin& plugin() { return *loaded; }
    // The plug-in's name as its identity gives it first.
    std::string pluginName();
    EditorWindow& window() { return *hostWindow; }
    int width() const { return editorWidth; }
    int height() const { return editorHeight; }

    // One round of the host's idle: our window's events, the editor's idle, a resize the
    // plug-in asked for.
    void idle();
    // Idles until two captures of the window in a row are the same (the editor has drawn
    // what it has to draw), within a few seconds; the first time after opening, for at
    // least half a second.
    void idleUntilSettled();
    // "automation: parameter 3 (Coarse) = 0.6575" for each change the plug-in reported since
    // the last call (the value as the format stores it: normalised for VST 2 and VST 3).
    std::vector<std::string> newAutomationLines();

private:
    void resizeTo(const EditorSize& size);

    Vst2HostContext host;
    std::unique_ptr<HostedPlugin> loaded;
    std::vector<ReportedChange> reported;  // taken from the plug-in, not yet printed
    std::unique_ptr<EditorWindow> hostWindow;
    int editorWidth = 0;
    int editorHeight = 0;
    bool editorOpen = false;
    bool settledOnce = false;
};
