// Counts heap allocations made while processReplacing and process run, through replaced
// global allocation functions: none, also while another thread changes parameters and
// programs (whose setters allocate nothing either). Sanitizer builds bring allocators of
// their own, so there the counter is not built and the tests are skipped.
#include "storm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELTRANA_COUNTS_ALLOCATIONS 0
#else
#define VELTRANA_COUNTS_ALLOCATIONS 1
#endif

namespace {

// Shared by all watching threads and never reset; a measurement is the difference between two
// readings.
std::atomic<long> watchedAllocations{0};
// Per thread, so allocations by threads that are not being measured stay out of the count.
thread_local bool watching = false;

// Runs inside malloc itself and therefore must not allocate. Relaxed order is enough for a plain
// tally. Sanitizer builds leave it without callers, hence maybe_unused.
[[maybe_unused]] void note()
{
    if (watching)
        watchedAllocations.fetch_add(1, std::memory_order_relaxed);
}

// Counts what the calling thread allocates while it is alive.
class Watch {
public:
    // Watches must not be nested on one thread: the inner one's end would switch counting off for
    // the outer one too.
    Watch() : start(watchedAllocations.load()) { watching = true; }
    ~Watch() { watching = false; }
    long count() const { return watchedAllocations.load() - start; }

private:
    long start;
};

}  // namespace

#if VELTRANA_COUNTS_ALLOCATIONS
// glibc's own entry points, under the names it exports for replacements like these.
extern "C" {
// Forwarding to these names avoids calling the replacements below again, which would recurse
// without end.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n)
{
    note();
    return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t n)
{
    note();
    return __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n)
{
    note();
    return __libc_realloc(p, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n)
{
    note();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** p, std::size_t alignment, std::size_t n)
{
    note();
    *p = __libc_memalign(alignment, n);
    return *p ? 0 : 12;  // ENOMEM
}
// Releases are not counted, only passed to the allocator that the memory came from.
void free(void* p) { __libc_free(p); }
}

// Calls glibc directly rather than malloc above, which would count the same allocation twice. A
// request for zero bytes becomes one byte, because new must not return null.
void* operator new(std::size_t n)
{
    note();
    if (void* p = __libc_malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// Counted once, in the single-object form it forwards to.
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    note();
    return __libc_malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(std::size_t n, std::align_val_t a)
{
    note();
    if (void* p = __libc_memalign(static_cast<std::size_t>(a), n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
// Plain and aligned memory both come from glibc's allocator, so one release function serves every
// form of delete.
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }
#endif

namespace {

class Allocations : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!VELTRANA_COUNTS_ALLOCATIONS)
            GTEST_SKIP() << "the sanitizer's allocator is in charge";
    }
};

// Shows that the counter works, without which a count of zero in the other tests would mean
// nothing.
TEST_F(Allocations, TheCounterSeesAnAllocation)
{
    Watch w;
    auto p = std::make_unique<int[]>(64);
    // The volatile pointer keeps the compiler from removing the unused malloc and free pair.
    void* volatile q = std::malloc(16);
    std::free(q);
    EXPECT_GE(w.count(), 2);
}

TEST_F(Allocations, NoneWhileProcessingInEveryWay)
{
    // Built before any Watch exists, so what construction allocates is not counted.
    auto fx = std::make_unique<GrainShiftEffect>(rt::stormHost);
    AEffect* e = fx->getAeffect();
    e->setParameter(e, kNumVoices, 1.0f);
    e->setParameter(e, kFeedback, 0.9f);
    // Static, as the four channels of 4096 floats take 64 KiB, a lot for a stack.
    static float in[2][4096], out[2][4096];
    float* ins[2] = {in[0], in[1]};
    float* outs[2] = {out[0], out[1]};
    for (int i = 0; i < 4096; ++i)
        in[0][i] = in[1][i] = static_cast<float>((i % 97) * 0.01 - 0.5);
    long count = 0;
    for (int n : {1, 64, 512, 4096, 333}) {
        {
            // The inner scope ends the watch before the changes below, so only the two processing
            // calls are measured.
            Watch w;
            e->processReplacing(e, ins, outs, n);
            e->process(e, ins, outs, n);
            count += w.count();
        }
        // Changes between blocks are taken over, and a suspend cleared, inside the next block.
        e->setParameter(e, kGrainSize, static_cast<float>(n % 7) / 7.0f);
        e->setParameter(e, kWindow, 0.1f);
        // Sends 1 after the block of one frame and 0 after those of 64, 512 and 4096, so the
        // blocks of 512, 4096 and 333 each follow a suspend.
        e->dispatcher(e, effMainsChanged, 0, n % 2, nullptr, 0.0f);
    }
    EXPECT_EQ(count, 0);
}

TEST_F(Allocations, NoneOnEitherThreadDuringAStorm)
{
    auto fx = std::make_unique<GrainShiftEffect>(rt::stormHost);
    AEffect* e = fx->getAeffect();
    std::atomic<bool> stopStorm{false};
    std::atomic<bool> stopAudio{false};
    long audioAllocations = 0;
    long setterAllocations = 0;
    // Makes a hook that adds to total what is allocated between its call with true and its call
    // with false. Both calls must come from the thread being measured, because watching is per
    // thread. The counter is shared, so an allocation on one thread may show up in both totals; as
    // both must be zero, that cannot hide one.
    auto counting = [](long& total) {
        return [&total, start = 0L](bool begin) mutable {
            if (begin) {
                start = watchedAllocations.load();
                watching = true;
            } else {
                watching = false;
                total += watchedAllocations.load() - start;
            }
        };
    };
    rt::AudioReport audio;
    std::int64_t changes = 0;
    std::thread audioThread([&] { audio = rt::runAudio(e, stopAudio, 3, counting(audioAllocations)); });
    std::thread stormThread([&] { changes = rt::runStorm(e, stopStorm, 4, nullptr, counting(setterAllocations)); });
    std::this_thread::sleep_for(std::chrono::duration<double>(rt::stormSeconds(1.0)));
    // The storm ends first, so audio keeps running for as long as changes arrive.
    stopStorm.store(true);
    stormThread.join();
    stopAudio.store(true);
    audioThread.join();
    // The joins make the threads' results safe to read here. Minimum amounts of work ensure that
    // the zeros below do not come from idle threads.
    EXPECT_GT(audio.blocks, 10);
    EXPECT_GT(changes, 10);
    EXPECT_EQ(audioAllocations, 0) << "in " << audio.blocks << " blocks";
    EXPECT_EQ(setterAllocations, 0) << "in " << changes << " changes";
}

}  // namespace
