// The VST 2 library entry: the exported entry names, and on Windows the module hook that
// records the library's handle for the editor.
#include "vst2/editor_factory.h"
#include "vst2/grain_shift_effect.h"

#if defined(_WIN32)
#include <windows.h>

extern "C" AEffect* VSTPluginMain(audioMasterCallback audioMaster) { return createGrainShiftEffect(audioMaster); }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID)
{
    recordEditorModule(instance);
    return TRUE;
}
#else
extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback audioMaster)
{
    return createGrainShiftEffect(audioMaster);
}

// g++ refuses a function called main that does not return int, so the second entry name
// is given to this function at the assembler level.
extern "C" __attribute__((visibility("default"))) AEffect* veltranaLegacyMain(audioMasterCallback audioMaster)
    __asm__("main");
extern "C" AEffect* veltranaLegacyMain(audioMasterCallback audioMaster) { return createGrainShiftEffect(audioMaster); }
#endif
