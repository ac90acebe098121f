// The VST 3 module's entry points: the factory, and the load and unload hooks each platform's
// hosts call (ModuleEntry / ModuleExit on Linux, InitDll / ExitDll on Windows). The module
// keeps no state that the hooks would have to set up or tear down: the factory is static and
// lives until the module is unloaded.
#include "vst3/grain_shift_factory.h"
#include "vst3/view_factory.h"

#if defined(_WIN32)
#include <windows.h>
#define VELTRANA_EXPORT
#else
#define VELTRANA_EXPORT __attribute__((visibility("default")))
#endif

// No arguments, so the plain C convention is the stdcall one too, and the name is exported
// undecorated on 32-bit Windows.
extern "C" VELTRANA_EXPORT vst3::IPluginFactory* GetPluginFactory() { return grain_shift_vst3::acquireFactory(); }

#if defined(_WIN32)
extern "C" bool InitDll() { return true; }
extern "C" bool ExitDll() { return true; }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID)
{
    grain_shift_vst3::recordViewModule(instance);
    return TRUE;
}
#else
extern "C" VELTRANA_EXPORT bool ModuleEntry(void*) { return true; }
extern "C" VELTRANA_EXPORT bool ModuleExit() { return true; }
#endif
