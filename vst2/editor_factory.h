// How the effect gets its editor: a build with an editor links a factory that creates it
// (it registers itself with the effect); a headless build links one that creates none.
#pragma once

class AudioEffectX;

enum class EditorCreation { none, created, outOfMemory };

// UI thread, from the effect's constructor.
EditorCreation createEditor(AudioEffectX* effect);

// Any thread, from the library entry (DllMain on Windows): the module the library was loaded
// as, where an editor finds its bitmap resources and registers its window class.
void recordEditorModule(void* module);
