/*
 * Stands in where there is no GUI: no editor, handle ignored.
 */
#include "vst2/editor_factory.h"

EditorCreation createEditor(AudioEffectX*) { return EditorCreation::none; }

void recordEditorModule(void*) {}
