// The functions veltrana-host puts in front of the C library's for the validator's real-time
// check: the C allocator (malloc, calloc, realloc, posix_memalign, aligned_alloc, memalign,
// valloc, pvalloc), every form of the C++ operator new, and the POSIX lock and wait calls
// that can wait (mutex lock and timedlock, read-write locks, spin locks, sem_wait; a try-lock
// never waits, so it is not in front of the C library's). Each notes a
// call made by a thread that is counting, then forwards to the next definition in the dynamic
// linker's order: the C or C++ library, or a sanitizer's runtime in front of them. The
// program exports them (interposed.dynlist), so a plug-in's calls reach them too, also those
// of a plug-in with its own static copy of the C++ library, whose operator new calls malloc.
// Linked into the veltrana-host program only, and built without sanitizer instrumentation: a
// sanitizer's runtime calls these before it is ready for instrumented code. Any thread.
#include "host/validate/realtime_probe.h"

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using Malloc = void* (*)(std::size_t);
using Calloc = void* (*)(std::size_t, std::size_t);
using Realloc = void* (*)(void*, std::size_t);
using Free = void (*)(void*);
using PosixMemalign = int (*)(void**, std::size_t, std::size_t);
using Aligned = void* (*)(std::size_t, std::size_t);

std::atomic<Malloc> realMalloc{nullptr};
std::atomic<Calloc> realCalloc{nullptr};
std::atomic<Realloc> realRealloc{nullptr};
std::atomic<Free> realFree{nullptr};
std::atomic<bool> resolving{false};

// dlsym itself may allocate while the allocator is being looked up; those few early
// requests get memory from this arena, which is never given back.
alignas(std::max_align_t) char arena[8192];
std::atomic<std::size_t> arenaUsed{0};

bool fromArena(const void* block)
{
    return block >= static_cast<const void*>(arena) && block < static_cast<const void*>(arena + sizeof arena);
}

void* arenaAllocate(std::size_t size)
{
    const std::size_t rounded = (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    const std::size_t offset = arenaUsed.fetch_add(rounded);
    return offset + rounded <= sizeof arena ? arena + offset : nullptr;
}

bool resolveAllocator()
{
    if (realFree.load() != nullptr)
        return true;
    bool expected = false;
    if (!resolving.compare_exchange_strong(expected, true))
        return false;  // a lookup in progress (ours, from inside dlsym): use the arena
    realMalloc.store(next<Malloc>("malloc"));
    realCalloc.store(next<Calloc>("calloc"));
    realRealloc.store(next<Realloc>("realloc"));
    realFree.store(next<Free>("free"));
    resolving.store(false);
    return realFree.load() != nullptr;
}

// Set once the program's own initialisation runs: the calls before it (the dynamic linker's,
// a sanitizer's while it starts) come before any counting could, and the probe's own code may
// not run yet at that time.
std::atomic<bool> ready{false};

// Inside one of our operator new forms, whose next definition may call malloc in turn:
// that inner call is the same allocation and is not counted again.
constinit thread_local int nesting = 0;

void noteAllocation(const char* function)
{
    if (ready.load(std::memory_order_relaxed) && nesting == 0 && realtime_probe::counting())
        realtime_probe::noteAllocation(function);
}

void noteLock(const char* function)
{
    if (ready.load(std::memory_order_relaxed) && realtime_probe::counting())
        realtime_probe::noteLock(function);
}

// The next definition of one function, looked up on first use.
template <typename Function>
class Next {
public:
    explicit constexpr Next(const char* symbol) : name(symbol) {}

    template <typename... Arguments>
    auto operator()(Arguments... arguments)
    {
        Function function = cached.load(std::memory_order_acquire);
        if (function == nullptr) {
            function = next<Function>(name);
            cached.store(function, std::memory_order_release);
        }
        return function(arguments...);
    }

private:
    const char* name;
    std::atomic<Function> cached{nullptr};
};

template <typename Function, typename... Arguments>
void* forwardNew(const char* counted, Next<Function>& function, Arguments... arguments)
{
    noteAllocation(counted);
    ++nesting;
    void* block = function(arguments...);
    --nesting;
    return block;
}

using MutexCall = int (*)(pthread_mutex_t*);
using RwlockCall = int (*)(pthread_rwlock_t*);
Next<PosixMemalign> nextPosixMemalign{"posix_memalign"};
Next<Aligned> nextAlignedAlloc{"aligned_alloc"};
Next<Aligned> nextMemalign{"memalign"};
Next<Malloc> nextValloc{"valloc"};
Next<Malloc> nextPvalloc{"pvalloc"};
Next<MutexCall> nextMutexLock{"pthread_mutex_lock"};
Next<int (*)(pthread_mutex_t*, const struct timespec*)> nextMutexTimedlock{"pthread_mutex_timedlock"};
Next<RwlockCall> nextRdlock{"pthread_rwlock_rdlock"};
Next<RwlockCall> nextWrlock{"pthread_rwlock_wrlock"};
Next<int (*)(pthread_spinlock_t*)> nextSpinLock{"pthread_spin_lock"};
Next<int (*)(sem_t*)> nextSemWait{"sem_wait"};
Next<void* (*)(std::size_t)> nextNew{"_Znwm"};
Next<void* (*)(std::size_t)> nextNewArray{"_Znam"};
Next<void* (*)(std::size_t, const std::nothrow_t&)> nextNewNothrow{"_ZnwmRKSt9nothrow_t"};
Next<void* (*)(std::size_t, const std::nothrow_t&)> nextNewArrayNothrow{"_ZnamRKSt9nothrow_t"};
Next<void* (*)(std::size_t, std::align_val_t)> nextNewAligned{"_ZnwmSt11align_val_t"};
Next<void* (*)(std::size_t, std::align_val_t)> nextNewArrayAligned{"_ZnamSt11align_val_t"};
Next<void* (*)(std::size_t, std::align_val_t, const std::nothrow_t&)> nextNewAlignedNothrow{
    "_ZnwmSt11align_val_tRKSt9nothrow_t"};
Next<void* (*)(std::size_t, std::align_val_t, const std::nothrow_t&)> nextNewArrayAlignedNothrow{
    "_ZnamSt11align_val_tRKSt9nothrow_t"};

__attribute__((constructor)) void install()
{
    resolveAllocator();
    realtime_probe::markAvailable();
    ready.store(true);
}

}  // namespace

// Seen by the dynamic linker whatever the build's default visibility: that is the point.
#define INTERPOSED __attribute__((visibility("default")))

extern "C" {

INTERPOSED void* malloc(std::size_t size) noexcept
{
    noteAllocation("malloc");
    if (!resolveAllocator())
        return arenaAllocate(size);
    return realMalloc.load()(size);
}

INTERPOSED void* calloc(std::size_t count, std::size_t size) noexcept
{
    noteAllocation("calloc");
    if (!resolveAllocator())
        return arenaAllocate(count * size);  // the arena is zeroed and never reused
    return realCalloc.load()(count, size);
}

INTERPOSED void* realloc(void* block, std::size_t size) noexcept
{
    noteAllocation("realloc");
    if (!resolveAllocator())
        return nullptr;
    if (fromArena(block)) {
        void* moved = realMalloc.load()(size);
        if (moved != nullptr)
            std::memcpy(moved, block, std::min(size, static_cast<std::size_t>(arena + sizeof arena - static_cast<char*>(block))));
        return moved;
    }
    return realRealloc.load()(block, size);
}

INTERPOSED void free(void* block) noexcept
{
    if (block == nullptr || fromArena(block))
        return;
    if (resolveAllocator())
        realFree.load()(block);
}

INTERPOSED int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation("posix_memalign");
    return nextPosixMemalign(block, alignment, size);
}

INTERPOSED void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation("aligned_alloc");
    return nextAlignedAlloc(alignment, size);
}

INTERPOSED void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation("memalign");
    return nextMemalign(alignment, size);
}

INTERPOSED void* valloc(std::size_t size) noexcept
{
    noteAllocation("valloc");
    return nextValloc(size);
}

INTERPOSED void* pvalloc(std::size_t size) noexcept
{
    noteAllocation("pvalloc");
    return nextPvalloc(size);
}

INTERPOSED int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
{
    noteLock("pthread_mutex_lock");
    return nextMutexLock(mutex);
}

INTERPOSED int pthread_mutex_timedlock(pthread_mutex_t* __restrict mutex, const struct timespec* __restrict until) noexcept
{
    noteLock("pthread_mutex_timedlock");
    return nextMutexTimedlock(mutex, until);
}

INTERPOSED int pthread_rwlock_rdlock(pthread_rwlock_t* lock) noexcept
{
    noteLock("pthread_rwlock_rdlock");
    return nextRdlock(lock);
}

INTERPOSED int pthread_rwlock_wrlock(pthread_rwlock_t* lock) noexcept
{
    noteLock("pthread_rwlock_wrlock");
    return nextWrlock(lock);
}

INTERPOSED int pthread_spin_lock(pthread_spinlock_t* lock) noexcept
{
    noteLock("pthread_spin_lock");
    return nextSpinLock(lock);
}

INTERPOSED int sem_wait(sem_t* semaphore)
{
    noteLock("sem_wait");
    return nextSemWait(semaphore);
}

}  // extern "C"

// Every replaceable form of operator new; the delete forms stay the C++ library's, which
// free what the next operator new allocated.
INTERPOSED void* operator new(std::size_t size) { return forwardNew("operator new", nextNew, size); }
INTERPOSED void* operator new[](std::size_t size) { return forwardNew("operator new[]", nextNewArray, size); }

INTERPOSED void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept
{
    return forwardNew<void* (*)(std::size_t, const std::nothrow_t&), std::size_t, const std::nothrow_t&>(
        "operator new", nextNewNothrow, size, tag);
}

INTERPOSED void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return forwardNew<void* (*)(std::size_t, const std::nothrow_t&), std::size_t, const std::nothrow_t&>(
        "operator new[]", nextNewArrayNothrow, size, tag);
}

INTERPOSED void* operator new(std::size_t size, std::align_val_t alignment)
{
    return forwardNew("operator new", nextNewAligned, size, alignment);
}

INTERPOSED void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return forwardNew("operator new[]", nextNewArrayAligned, size, alignment);
}

INTERPOSED void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept
{
    return forwardNew<void* (*)(std::size_t, std::align_val_t, const std::nothrow_t&), std::size_t, std::align_val_t,
                      const std::nothrow_t&>("operator new", nextNewAlignedNothrow, size, alignment, tag);
}

INTERPOSED void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept
{
    return forwardNew<void* (*)(std::size_t, std::align_val_t, const std::nothrow_t&), std::size_t, std::align_val_t,
                      const std::nothrow_t&>("operator new[]", nextNewArrayAlignedNothrow, size, alignment, tag);
}
