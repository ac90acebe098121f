/*
 * Opens a plug-in's editor, plays clicks and drags into it and saves a picture of the window.
 * runSnapshot parses the gestures first, then lets an EditorSession load the plug-in with its
 * settings. It alternates between acting and waiting: after the opening and after each gesture it
 * idles the session until it settles, then prints the automation that came in. The picture is
 * captured last and shows the effect of the gestures together.
 */
#include "host/audio/audio_file.h"
#include "host/commands/arguments.h"
#include "host/commands/command.h"
#include "host/editor_window/editor_session.h"
#include "host/support/host_error.h"

#include <cstdio>

namespace {

constexpr std::string_view kUsage =
    "snapshot PLUGIN OUTPUT.png [--program N] [--param I=V | --param NAME=V | --value NAME=V]... [--scale S] "
    "[--click X,Y]... [--drag X,Y:DX,DY[:shift]]...";

constexpr std::string_view kHelp = R"(
Opens the plug-in's editor in a window of its own (X11: needs DISPLAY; Xvfb will do),
performs the gestures in the order given through the window system, idles the editor until
it has drawn, saves the window as a PNG and prints the automation the host received.

  --scale S              show the editor at scale S (1.5 = 150 %, 0.5 to 4): VST 3, CLAP and
                         LV2 editors take it from the host (IPlugViewContentScaleSupport,
                         clap.gui set_scale, the ui:scaleFactor option); VST 2 editors, and
                         those that refuse it, from the desktop (X11: the Xft.dpi resource
                         at 96 times S, until veltrana-host ends; refused on Windows, where
                         they follow the monitor's DPI)
  --click X,Y            a left click at window pixel X,Y
  --drag X,Y:DX,DY       press at X,Y, move by DX,DY (right and down positive), release
  :shift, :control       after either: hold that key during the gesture (Shift-drags are
                         finer on most knobs, Control-click resets many to the default)
--program, --param and --value apply first, in the order given, as for info and render.
)";

int runSnapshot(CommandArguments arguments)
{
    if (printHelpIfAsked(arguments, kUsage, kHelp))
        return kExitSuccess;
    const ParsedArguments parsed = parseArguments(
        arguments,
        {{"--program", true}, {"--param", true}, {"--value", true}, {"--scale", true}, {"--click", true}, {"--drag", true}},
        2, 2);
    const std::vector<PluginSetting> settings = pluginSettings(parsed);
    const std::optional<double> scale = scaleOption(parsed);
    std::vector<Gesture> gestures;
    // One walk over the options keeps clicks and drags in the order typed, and a malformed gesture
    // fails before a window is opened.
    for (const ParsedOption& option : parsed.options) {
        if (option.name == "--click")
            gestures.push_back(parseGesture(Gesture::Kind::Click, option.value));
        else if (option.name == "--drag")
            gestures.push_back(parseGesture(Gesture::Kind::Drag, option.value));
    }
    const std::filesystem::path outputPath = parsed.positional[1];
    // Made before the plug-in is loaded, with the plug-in's path as one the output must not be.
    OutputFile output(outputPath, {parsed.positional[0]});

    EditorWindow::prepareDesktop();  // before the plug-in is loaded
    EditorSession session(parsed.positional[0], settings, scale);
    session.idleUntilSettled();
    auto printAutomation = [&session] {
        for (const std::string& line : session.newAutomationLines())
            std::printf("%s\n", line.c_str());
    };
    // Prints what the opening itself caused, so that it does not appear under the first gesture.
    printAutomation();
    for (const Gesture& gesture : gestures) {
        std::printf("%s %s\n", gesture.kind == Gesture::Kind::Click ? "click" : "drag", gesture.text.c_str());
        // The callback lets perform run the editor's idle work while a gesture is under way; the
        // waiting after it then catches what the gesture still has to cause.
        session.window().perform(gesture, [&session] { session.idle(); });
        session.idleUntilSettled();
        printAutomation();
    }
    const RgbImage image = session.window().capture();
    // The picture goes to the temporary path and reaches the final one with commit, so an
    // exception in writePng leaves commit undone.
    writePng(output.temporaryPath().string(), output.finalPath().string(), image);
    output.commit();
    std::printf("wrote %s (%d x %d)\n", outputPath.string().c_str(), image.width, image.height);
    return kExitSuccess;
}

}  // namespace

extern const Command snapshotCommand{"snapshot", kUsage, "open the editor, perform gestures, save a PNG",
                                     runSnapshot};
