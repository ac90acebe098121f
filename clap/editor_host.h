// How the plug-in gets its editor: a build with the editor links grain_shift_gui.cpp, a
// headless one no_gui.cpp (which offers hosts no gui extension, so they show their own view).
#pragma once

#include <memory>

namespace grain_shift_clap {

class GrainShiftClap;
class GrainShiftEditorHost;

struct EditorHostDeleter {
    void operator()(GrainShiftEditorHost* editor) const;
};
using EditorHostPointer = std::unique_ptr<GrainShiftEditorHost, EditorHostDeleter>;

// Any thread: the editor's extensions (gui, timer-support, posix-fd-support), or null.
const void* editorExtension(const char* id);

// Any thread, from the module's entry (DllMain on Windows): where the editor finds its
// bitmaps and registers its window class.
void recordEditorModule(void* module);

}  // namespace grain_shift_clap
