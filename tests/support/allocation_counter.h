// Counts heap allocations in a test program that loads a plug-in module: the module's own
// statically linked runtime allocates through the process's malloc, which this header
// replaces (glibc exports its own under the __libc_ names for replacements like these).
// Include it in exactly one source of a test binary. Sanitizer builds bring allocators of
// their own: there nothing is replaced and kCountsAllocations is false.
#pragma once

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELTRANA_COUNTS_ALLOCATIONS 0
#else
#define VELTRANA_COUNTS_ALLOCATIONS 1
#endif

namespace test {

inline constexpr bool kCountsAllocations = VELTRANA_COUNTS_ALLOCATIONS;
// Allocations made by any thread while counting is on.
inline std::atomic<long> allocations{0};
inline std::atomic<bool> counting{false};

}  // namespace test

#if VELTRANA_COUNTS_ALLOCATIONS
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);

void* malloc(std::size_t n)
{
    if (test::counting.load(std::memory_order_relaxed))
        test::allocations.fetch_add(1);
    return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t n)
{
    if (test::counting.load(std::memory_order_relaxed))
        test::allocations.fetch_add(1);
    return __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n)
{
    if (test::counting.load(std::memory_order_relaxed))
        test::allocations.fetch_add(1);
    return __libc_realloc(p, n);
}
}
#endif
