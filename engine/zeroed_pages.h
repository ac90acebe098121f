// Memory taken straight from the system rather than from the heap. It arrives zeroed and
// becomes resident page by page, as each page is first touched, so storage reserved once at
// its largest size costs only what is used of it, and nothing needs clearing before use.
// The platform part is reserve and release, one back end per file: zeroed_pages_posix.cpp
// (mmap) and zeroed_pages_win32.cpp (VirtualAlloc).
#pragma once

#include <cstddef>

class ZeroedPages {
public:
    static constexpr std::size_t kPageBytes = 4096;  // the smallest page of every platform built for

    ZeroedPages() = default;  // holds nothing
    // Holds `bytes` of zeroes, or nothing when the system refuses them.
    explicit ZeroedPages(std::size_t bytes) : block(bytes > 0 ? reserve(bytes) : nullptr), bytes(block ? bytes : 0) {}
    ~ZeroedPages()
    {
        if (block)
            release(block, bytes);
    }
    ZeroedPages(const ZeroedPages&) = delete;
    ZeroedPages& operator=(const ZeroedPages&) = delete;

    bool valid() const { return block != nullptr; }
    std::size_t size() const { return bytes; }
    // The doubles starting `offset` bytes into the block; null when it holds nothing.
    double* doublesAt(std::size_t offset) const
    {
        return block ? reinterpret_cast<double*>(static_cast<char*>(block) + offset) : nullptr;
    }

    static constexpr std::size_t wholePages(std::size_t n) { return (n + kPageBytes - 1) / kPageBytes * kPageBytes; }

private:
    // Page-aligned zeroes, or null.
    static void* reserve(std::size_t bytes);
    static void release(void* block, std::size_t bytes);

    void* block = nullptr;
    std::size_t bytes = 0;
};
