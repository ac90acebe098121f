/*
 * Keeps program-wide totals of allocations and lock calls, with the name of the first one, in
 * atomics shared by all threads. The note functions do not look at the thread's mark themselves;
 * asking counting() is left to their caller.
 */
#include "host/validate/realtime_probe.h"

#include <atomic>

namespace realtime_probe {
namespace {

std::atomic<bool> interposed{false};
std::atomic<std::uint64_t> allocationCount{0};
std::atomic<std::uint64_t> lockCount{0};
std::atomic<const char*> firstCounted{nullptr};
// Only the marked thread counts; a plain thread-local flag needs no allocation to read.
constinit thread_local bool marked = false;

void noteFirst(const char* function)
{
    // The exchange succeeds only while the pointer is null, so the first name since a reset stays.
    const char* none = nullptr;
    firstCounted.compare_exchange_strong(none, function);
}

}  // namespace

bool available() { return interposed.load(); }
void markAvailable() { interposed.store(true); }
void startCounting() { marked = true; }
void stopCounting() { marked = false; }
bool counting() { return marked; }

void noteAllocation(const char* function)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    noteFirst(function);
}

void noteLock(const char* function)
{
    lockCount.fetch_add(1, std::memory_order_relaxed);
    noteFirst(function);
}

Counts counts() { return {allocationCount.load(), lockCount.load(), firstCounted.load()}; }

void reset()
{
    allocationCount.store(0);
    lockCount.store(0);
    firstCounted.store(nullptr);
}

}  // namespace realtime_probe
