// The plug-in's editor: the effect's constructor creates it through this factory.
#include "vst2/editor_factory.h"

#include <new>

#include "editor/grain_shift_editor.h"

EditorCreation createEditor(AudioEffect* effect)
{
    // The editor's base registers it with the effect, which owns it from then on.
    auto* editor = new (std::nothrow) GrainShiftEditor(effect);
    return editor ? EditorCreation::created : EditorCreation::outOfMemory;
}
