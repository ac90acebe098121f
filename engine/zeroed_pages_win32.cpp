// Zeroed pages on Windows: committed at once (so a refusal shows here, not at a later touch),
// given physical pages only as they are touched.
#include "engine/zeroed_pages.h"

#include <windows.h>

void* ZeroedPages::reserve(std::size_t bytes)
{
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void ZeroedPages::release(void* block, std::size_t) { VirtualFree(block, 0, MEM_RELEASE); }
