// Flush-to-zero for the duration of a block: a feedback tail that decays into the
// subnormal range would otherwise make every operation on it many times slower, so that
// silence after a sound would cost more than the sound. The caller's mode comes back at
// the end of the scope. Results that would be subnormal (below about 2.2e-308 in the
// engine's doubles, 1.2e-38 in the host's floats) become zero; nothing larger changes.
#pragma once

#if defined(__SSE2__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

class ScopedDenormalFlush {
public:
#if defined(__SSE2__) || defined(__x86_64__)
    ScopedDenormalFlush() : saved(_mm_getcsr()) { _mm_setcsr(saved | kFlushBits); }
    ~ScopedDenormalFlush() { _mm_setcsr(saved); }
#else
    ScopedDenormalFlush() = default;
#endif
    ScopedDenormalFlush(const ScopedDenormalFlush&) = delete;
    ScopedDenormalFlush& operator=(const ScopedDenormalFlush&) = delete;

private:
#if defined(__SSE2__) || defined(__x86_64__)
    // Flush-to-zero (bit 15) everywhere; denormals-are-zero (bit 6) only where every processor
    // has it: some early 32-bit SSE2 processors fault on it.
#if defined(__x86_64__)
    static constexpr unsigned kFlushBits = 0x8000u | 0x0040u;
#else
    static constexpr unsigned kFlushBits = 0x8000u;
#endif
    unsigned saved;
#endif
};
