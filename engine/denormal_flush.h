// The floating-point mode for the duration of a block: round to nearest with every
// exception masked, whatever mode the host runs in, so that the output is the same bits in
// every host; and flush-to-zero, because a feedback tail that decays into the subnormal
// range would otherwise make every operation on it many times slower, so that silence after
// a sound would cost more than the sound. Results that would be subnormal (below about
// 2.2e-308 in the engine's doubles, 1.2e-38 in the host's floats) become zero; nothing
// larger changes. The caller's mode, status flags included, comes back at the end.
#pragma once

#if defined(__SSE2__) || defined(__x86_64__)
#include <xmmintrin.h>
#define VELTRANA_HAS_MXCSR 1
#endif

class ScopedDenormalFlush {
public:
#if defined(VELTRANA_HAS_MXCSR)
    ScopedDenormalFlush() : saved(_mm_getcsr()) { _mm_setcsr(kBlockMode); }
    ~ScopedDenormalFlush() { _mm_setcsr(saved); }
#else
    ScopedDenormalFlush() = default;
#endif
    ScopedDenormalFlush(const ScopedDenormalFlush&) = delete;
    ScopedDenormalFlush& operator=(const ScopedDenormalFlush&) = delete;

#if defined(VELTRANA_HAS_MXCSR)
    static constexpr unsigned kMasked = 0x1f80u;        // all six exceptions masked, round to nearest
    static constexpr unsigned kFlushToZero = 0x8000u;
    static constexpr unsigned kDenormalsAreZero = 0x0040u;
    // Denormals-are-zero only where every processor has it: some early 32-bit SSE2
    // processors fault on it, and flush-to-zero alone already keeps subnormals out of the
    // engine's arithmetic (a subnormal float input widens to a normal double).
#if defined(__x86_64__)
    static constexpr unsigned kBlockMode = kMasked | kFlushToZero | kDenormalsAreZero;
#else
    static constexpr unsigned kBlockMode = kMasked | kFlushToZero;
#endif

private:
    unsigned saved;
#endif
};
