// The library's own module handle, recorded by the library entry (DllMain on Windows)
// and read by the GUI kit to find bitmap resources and register its window class.
#pragma once

void* moduleHandle();
void setModuleHandle(void* handle);
