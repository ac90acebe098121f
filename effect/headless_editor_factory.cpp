/*
 * Makes no editor; the effect's constructor does not count none as running out of memory.
 */
#include "effect/editor_factory.h"

EditorCreation createEditor(AudioEffect*) { return EditorCreation::none; }
