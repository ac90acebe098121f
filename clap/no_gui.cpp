/*
 * Satisfies the editor interface with no window: extension queries get null and recorded modules
 * are ignored.
 */
#include "clap/editor_host.h"

namespace grain_shift_clap {

class GrainShiftEditorHost {};

void EditorHostDeleter::operator()(GrainShiftEditorHost* editor) const { delete editor; }
const void* editorExtension(const char*) { return nullptr; }
void recordEditorModule(void*) {}

}  // namespace grain_shift_clap
