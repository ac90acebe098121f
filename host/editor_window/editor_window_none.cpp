// Builds without a window system back end still list snapshot and edit; they say why not.
#include "host/editor_window/editor_window.h"

#include "host/support/host_error.h"
#include "host/support/program_name.h"

void EditorWindow::prepareDesktop() {}

void EditorWindow::announceScale(double)
{
    throw HostError(kExitUnavailable, std::string("this build of ") + std::string(programName()) + " has no window system to tell a scale");
}

std::unique_ptr<EditorWindow> EditorWindow::create(int, int, const std::string&)
{
    throw HostError(kExitUnavailable, std::string("this build of ") + std::string(programName()) + " has no window system to open an editor in");
}

void writePng(const std::string&, const std::string& shownName, const RgbImage&)
{
    failFile(shownName + ": this build of " + std::string(programName()) + " cannot write PNG files");
}
