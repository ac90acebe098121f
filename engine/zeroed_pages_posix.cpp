// Zeroed pages on Linux and other POSIX systems: a private anonymous mapping.
#include "engine/zeroed_pages.h"

#include <sys/mman.h>

void* ZeroedPages::reserve(std::size_t bytes)
{
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
#if defined(MADV_NOHUGEPAGE)
    // Where transparent huge pages are on for every mapping, the first touch anywhere in an
    // aligned 2 MiB stretch would make all of it resident (and zero it in that one fault):
    // a window table read over a few kilobytes would cost 2 MiB.
    madvise(block, bytes, MADV_NOHUGEPAGE);
#endif
    return block;
}

void ZeroedPages::release(void* block, std::size_t bytes) { munmap(block, bytes); }
