/*
 * Holds one process-wide handle in an atomic, so threads can share it without locking.
 */
#include "gui/platform/module_handle.h"

#include <atomic>

namespace gui {

namespace {
std::atomic<void*> recordedHandle{nullptr};
}

void setModuleHandle(void* handle) { recordedHandle.store(handle); }
void* moduleHandle() { return recordedHandle.load(); }

}  // namespace gui
