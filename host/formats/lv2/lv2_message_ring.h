// A ring of whole messages between exactly two threads, one writing and one reading: a size
// and that many bytes each, in order. The room is reserved at construction; write and read
// neither allocate, lock nor wait, so either end may be an audio thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class Lv2MessageRing {
public:
    // Room for `capacityBytes` bytes (rounded up to a power of two) of messages and their
    // sizes. Any thread, before the two ends start.
    explicit Lv2MessageRing(std::uint32_t capacityBytes) : bytes(roundUp(capacityBytes)), mask(bytes.size() - 1) {}
    Lv2MessageRing(const Lv2MessageRing&) = delete;
    Lv2MessageRing& operator=(const Lv2MessageRing&) = delete;

    // The largest message a write can take into an empty ring.
    std::uint32_t largestMessage() const { return static_cast<std::uint32_t>(bytes.size() - sizeof(std::uint32_t)); }

    // The writing thread: appends the message whole, or nothing when the ring has no room.
    bool write(const void* data, std::uint32_t size)
    {
        const std::uint32_t start = writeIndex.load(std::memory_order_relaxed);
        const std::uint32_t used = start - readIndex.load(std::memory_order_acquire);
        if (static_cast<std::size_t>(size) + sizeof size > bytes.size() - used)
            return false;
        copyIn(start, &size, sizeof size);
        copyIn(start + sizeof size, data, size);
        writeIndex.store(start + static_cast<std::uint32_t>(sizeof size) + size, std::memory_order_release);
        return true;
    }

    // The reading thread: the next message's size, or false when the ring is empty.
    bool peek(std::uint32_t& size) const
    {
        const std::uint32_t start = readIndex.load(std::memory_order_relaxed);
        if (writeIndex.load(std::memory_order_acquire) == start)
            return false;
        copyOut(start, &size, sizeof size);
        return true;
    }

    // The reading thread: takes the next message into `data` (room for `room` bytes) and gives
    // its size. False when the ring is empty or the message is larger than `room` (it stays).
    bool read(void* data, std::uint32_t room, std::uint32_t& size)
    {
        if (!peek(size) || size > room)
            return false;
        const std::uint32_t start = readIndex.load(std::memory_order_relaxed);
        copyOut(start + sizeof size, data, size);
        readIndex.store(start + static_cast<std::uint32_t>(sizeof size) + size, std::memory_order_release);
        return true;
    }

private:
    static std::size_t roundUp(std::uint32_t capacity)
    {
        std::size_t size = 64;
        while (size < capacity)
            size *= 2;
        return size;
    }

    void copyIn(std::uint32_t at, const void* data, std::size_t size)
    {
        if (size == 0)
            return;  // an empty message may come with a null pointer
        const std::size_t offset = at & mask;
        const std::size_t first = std::min(size, bytes.size() - offset);
        std::memcpy(bytes.data() + offset, data, first);
        std::memcpy(bytes.data(), static_cast<const std::uint8_t*>(data) + first, size - first);
    }

    void copyOut(std::uint32_t at, void* data, std::size_t size) const
    {
        if (size == 0)
            return;
        const std::size_t offset = at & mask;
        const std::size_t first = std::min(size, bytes.size() - offset);
        std::memcpy(data, bytes.data() + offset, first);
        std::memcpy(static_cast<std::uint8_t*>(data) + first, bytes.data(), size - first);
    }

    std::vector<std::uint8_t> bytes;
    std::size_t mask;
    // Both count bytes from the start and wrap at 2^32, which the power-of-two size divides.
    std::atomic<std::uint32_t> writeIndex{0};  // written by the writing thread, read by both
    std::atomic<std::uint32_t> readIndex{0};   // written by the reading thread, read by both
};
