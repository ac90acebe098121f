/*
 * Holds one pointer for the library, null until set; last wins.
 */
#include "vst2/module_handle.h"

namespace {
void* recordedHandle = nullptr;
}

void* moduleHandle() { return recordedHandle; }
void setModuleHandle(void* handle) { recordedHandle = handle; }
