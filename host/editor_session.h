// A plug-in with its editor open in a window of ours, for snapshot and edit: load, open,
// sample rate, block size, settings, mains on, then the editor's rectangle, our window,
// effEditOpen with the window as parent; closed in the reverse order.
#pragma once

#include "host/editor_window.h"
#include "host/plugin.h"
#include "host/plugin_options.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class ParsedArguments;

// The --scale option of snapshot and edit, if given: checked, then announced to the desktop
// (EditorWindow::announceScale) before the plug-in is loaded.
void announceScaleOption(const ParsedArguments& parsed);

class EditorSession {
public:
    // Throws a plug-in problem when the plug-in has no editor or its editor will not open,
    // kExitUnavailable when there is no display. UI thread, as is everything here.
    EditorSession(const std::filesystem::path& pluginPath, const std::vector<PluginSetting>& settings);
    ~EditorSession();
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    Plugin& plugin() { return loaded; }
    EditorWindow& window() { return *hostWindow; }
    int width() const { return editorWidth; }
    int height() const { return editorHeight; }

    // One round of the host's idle: our window's events, effEditIdle, a resize the plug-in
    // asked for.
    void idle();
    // Idles until two captures of the window in a row are the same (the editor has drawn
    // what it has to draw), within a few seconds; the first time after opening, for at
    // least half a second.
    void idleUntilSettled();
    // "automation: parameter 3 (Coarse) = 0.6575" for each event since the last call.
    std::vector<std::string> newAutomationLines();

private:
    void readRect();

    HostContext host;
    Plugin loaded;
    std::unique_ptr<EditorWindow> hostWindow;
    int editorWidth = 0;
    int editorHeight = 0;
    bool editorOpen = false;
    bool settledOnce = false;
};
