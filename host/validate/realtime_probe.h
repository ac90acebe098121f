// Counts the heap allocations and lock calls a thread makes while it is marked: the evidence
// of the validator's real-time check. veltrana-host interposes the C allocator, the C++ operator
// new and the POSIX lock and wait functions (realtime_interpose_posix.cpp, linked into the
// program only); a build without them reports the probe as unavailable.
#pragma once

#include <cstdint>

namespace realtime_probe {

struct Counts {
    std::uint64_t allocations = 0;
    std::uint64_t locks = 0;
    const char* firstCall = nullptr;  // the name of the first counted function, if any
};

// True when this program carries the interposed functions.
bool available();

// Any thread: counts what the calling thread allocates or locks until it stops counting.
// Neither allocates nor locks.
void startCounting();
void stopCounting();

// Any thread: the totals since the last reset, over all counting threads.
Counts counts();
void reset();

// For the interposed functions.
void markAvailable();
bool counting();
void noteAllocation(const char* function);
void noteLock(const char* function);

}  // namespace realtime_probe
