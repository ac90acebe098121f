// The module (shared library) the kit's code lives in, as the library entry recorded it: on
// Windows the HINSTANCE whose resources hold the bitmaps and under which the editor's window
// class is registered. Null until recorded; a program linking the kit directly never does.
#pragma once

namespace gui {

// Any thread; the library entry records it before any window opens.
void setModuleHandle(void* handle);
void* moduleHandle();

}  // namespace gui
