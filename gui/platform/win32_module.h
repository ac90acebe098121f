// The module the kit's Windows code lives in: the one whose resources hold the bitmaps and
// with which the editor's window class is registered.
#pragma once

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace gui {

// The handle the library entry recorded, in the plug-in; in a program that links the kit
// directly (tests), the module that holds this code. Any thread.
HMODULE kitModule();

}  // namespace gui
