// The library entry: the exported VST 2 entry names, and on Windows the module hook that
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

// The plug-in carries its own copy of the C++ runtime (linked statically), and that copy
// reserves an emergency pool for exceptions (about 71 KiB) when the library loads. Nothing
// frees it, so every load and unload of the library by a host would lose it: give it back
// when the library is unloaded, when none of the library's code can run any more.
namespace __gnu_cxx {
void __freeres() noexcept;
}
__attribute__((destructor)) static void releaseRuntimePool() { __gnu_cxx::__freeres(); }

// g++ refuses a function called main that does not return int, so the second entry name
// is given to this function at the assembler level.
extern "C" __attribute__((visibility("default"))) AEffect* veltranaLegacyMain(audioMasterCallback audioMaster)
    __asm__("main");
extern "C" AEffect* veltranaLegacyMain(audioMasterCallback audioMaster) { return createGrainShiftEffect(audioMaster); }
#endif
