/*
 * Opens the plug-in's editor in a window and prints its automation lines until the window closes
 * or a signal arrives. After setting up the session, runEdit loops: it pumps window events, gives
 * the session idle time, prints what is new and sleeps. The signal handler and the loop share only
 * the flag gInterrupted, so Ctrl-C leads to an ordinary return that destroys the session.
 */
#include "host/commands/arguments.h"
#include "host/commands/command.h"
#include "host/editor_window/editor_session.h"
#include "host/support/host_error.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

constexpr std::string_view kUsage = "edit PLUGIN [--program N] [--param I=V | --param NAME=V | --value NAME=V]... [--scale S]";

constexpr std::string_view kHelp = R"(
Opens the plug-in's editor in a window so that you can try it, and prints every automation
event the host receives, until the window is closed (or Ctrl-C). --program, --param and
--value apply first, in the order given, as for info and render.

  --scale S    show the editor at scale S (1.5 = 150 %, 0.5 to 4): VST 3, CLAP and LV2 editors
               take it from the host (IPlugViewContentScaleSupport, clap.gui set_scale, the
               ui:scaleFactor option); VST 2 editors, and those that refuse it, from the
               desktop (X11: the Xft.dpi resource at 96 times S, until veltrana-host ends;
               refused on Windows, where they follow the monitor's DPI)
)";

std::atomic<bool> gInterrupted{false};

// Does no more than set the flag, because printing or freeing memory is not allowed inside a
// signal handler.
extern "C" void onInterrupt(int) { gInterrupted.store(true); }

int runEdit(CommandArguments arguments)
{
    if (printHelpIfAsked(arguments, kUsage, kHelp))
        return kExitSuccess;
    const ParsedArguments parsed =
        parseArguments(arguments, {{"--program", true}, {"--param", true}, {"--value", true}, {"--scale", true}}, 1, 1);
    const std::optional<double> scale = scaleOption(parsed);
    EditorWindow::prepareDesktop();  // before the plug-in is loaded
    EditorSession session(parsed.positional[0], pluginSettings(parsed), scale);
    // Installed after the session is open, so until then Ctrl-C keeps its previous effect.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    std::printf("%s: editor open (%d x %d); close its window or press Ctrl-C to end\n",
                session.pluginName().c_str(), session.width(), session.height());
    // Without a flush the text would sit in the buffer when standard output is a pipe.
    std::fflush(stdout);
    std::size_t events = 0;
    // About 60 idle calls a second, as desktop hosts give editors.
    while (!gInterrupted.load() && session.window().pumpEvents()) {
        session.idle();
        for (const std::string& line : session.newAutomationLines()) {
            std::printf("%s\n", line.c_str());
            ++events;
        }
        std::fflush(stdout);
        // 1000 / 16 allows at most 62.5 passes a second, fewer when a pass has work to do.
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    // With the default action back, another Ctrl-C can end the program if destroying the session
    // on return takes too long.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::printf("editor closed after %zu automation events\n", events);
    return kExitSuccess;
}

}  // namespace

extern const Command editCommand{"edit", kUsage, "open the editor for a person to try, printing automation",
                                 runEdit};
