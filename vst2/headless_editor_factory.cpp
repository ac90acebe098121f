#include "vst2/editor_factory.h"

EditorCreation createEditor(AudioEffect*) { return EditorCreation::none; }
