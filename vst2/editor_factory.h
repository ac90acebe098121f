// How the effect gets its editor: a build with an editor links a factory that creates it
// (its base registers itself with the effect); a headless build links one that creates none.
#pragma once

class AudioEffect;

enum class EditorCreation { none, created, outOfMemory };

// UI thread, from the effect's constructor.
EditorCreation createEditor(AudioEffect* effect);
