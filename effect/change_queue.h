// The two pieces the effect's setters combine through: a lock that is only ever tried, and
// a bounded queue that any number of threads push into while one lock holder at a time pops.
// Neither allocates, makes a system call or waits, but for SetterLock::lock, the last resort
// of a setter that finds the queue full.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

// One step of a spin: tells the processor that this thread is waiting on memory, which
// leaves the core to a sibling thread and spares the memory order machinery.
inline void spinPause()
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

// A lock on one atomic flag. Unlike std::mutex its try_lock never fails while the flag is
// free (std::mutex may, and a failed try would leave a queued change behind), and unlock
// never enters the kernel to wake a waiter, so a holder on the audio thread makes no system
// call.
//
// The flag's load and store are sequentially consistent, as are the queue's publication and
// ready(): a setter publishes its change and then tries the lock, the holder lets go and then
// looks at the queue, and in the single order of these four at least one of the two sees the
// other's write, so no change is left behind unseen.
class SetterLock {
public:
    bool try_lock()
    {
        return !held.load(std::memory_order_seq_cst) && !held.exchange(true, std::memory_order_acq_rel);
    }
    void unlock() { held.store(false, std::memory_order_seq_cst); }
    // Waits: spins for a while, then gives the processor away between tries.
    void lock()
    {
        for (int spins = 0; !try_lock(); ++spins) {
            if (spins < 4096)
                spinPause();
            else
                std::this_thread::yield();
        }
    }

private:
    std::atomic<bool> held{false};
};

// A bounded queue for many producers and one consumer at a time (whoever holds the lock that
// guards popping). Each cell carries a sequence number that says whose turn it is: a producer
// claims a position by advancing `tail`, writes the item, then publishes it by setting the
// cell's number to position + 1; the consumer frees it for the lap after by setting position
// + Capacity. A push into a full queue fails at once instead of waiting.
template <typename Item, std::size_t Capacity>
class ChangeQueue {
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "a power of two, so positions wrap cleanly");

public:
    ChangeQueue()
    {
        for (std::size_t i = 0; i < Capacity; ++i)
            cells[i].sequence.store(i, std::memory_order_relaxed);
    }
    ChangeQueue(const ChangeQueue&) = delete;
    ChangeQueue& operator=(const ChangeQueue&) = delete;

    // Any thread. False when every cell holds an item not yet popped.
    bool push(const Item& item)
    {
        std::size_t position = tail.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells[position & (Capacity - 1)];
            const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
            const auto lead = static_cast<std::ptrdiff_t>(sequence - position);
            if (lead == 0) {
                if (tail.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                    cell.item = item;
                    cell.sequence.store(position + 1, std::memory_order_seq_cst);  // see SetterLock
                    return true;
                }
            } else if (lead < 0) {
                return false;  // the consumer has not freed this cell since the last lap
            } else {
                position = tail.load(std::memory_order_relaxed);  // another producer took it
            }
        }
    }

    // The lock holder only. False when the oldest position has no published item yet.
    bool pop(Item& item)
    {
        const std::size_t position = head.load(std::memory_order_relaxed);
        Cell& cell = cells[position & (Capacity - 1)];
        if (cell.sequence.load(std::memory_order_acquire) != position + 1)
            return false;
        item = cell.item;
        cell.sequence.store(position + Capacity, std::memory_order_release);
        head.store(position + 1, std::memory_order_relaxed);
        return true;
    }

    // Any thread: whether an item is published at the oldest position. A thread that has just
    // let go of the lock may see a stale answer only while another thread holds it, and that
    // one looks again when it lets go.
    bool ready() const
    {
        const std::size_t position = head.load(std::memory_order_relaxed);
        return cells[position & (Capacity - 1)].sequence.load(std::memory_order_seq_cst) == position + 1;
    }

private:
    struct Cell {
        std::atomic<std::size_t> sequence{0};
        Item item{};
    };
    // Padding rather than alignment keeps the producers' counter off the cells' lines without
    // making the effect that holds the queue an over-aligned type.
    char padBefore[64] = {};
    std::atomic<std::size_t> tail{0};
    char padBetween[64] = {};
    std::atomic<std::size_t> head{0};  // written under the consumer's lock, read by anyone
    char padAfter[64] = {};
    Cell cells[Capacity];
};
