// Blocks handed from one thread to another in order, through a ring: the
// filler takes a free block, fills it and hands it over; the user takes the
// next filled one and gives it back when done. The second threads of the
// printers (print/cell_stream.h, print/read_ahead.h) pass their work so.
//
// A side that finds the ring full or empty waits: first it looks, as the
// other side takes some tens of microseconds a block; then it yields its
// processor while it looks, in case the other side shares it; and only when
// the other side is held up for long (a printer that takes no more) does it
// sleep, since a sleeper is woken on its waker's processor and the two then
// take turns there.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// The counting and waiting of a ring of `size` blocks.
class RingTurns {
public:
    explicit RingTurns(uint32_t size) : size_(size) {}

    // The filler's side: the place of the block to fill next, once it is
    // free; -1 once the user has closed the ring. Then hands it over.
    int blockToFill();
    void handOver() { advance(filled_); }

    // The user's side: the place of the next filled block, once there is
    // one. Then gives it back.
    int blockToUse();
    void giveBack() { advance(used_); }

    // The user stops early: the filler's waits end, with -1.
    void close();

    // Empty and open again, for another pair of threads; neither side may
    // be using the ring.
    void reset();

private:
    template <typename Ready>
    void waitFor(const std::atomic<uint32_t>& counter, Ready ready);
    // One more on the counter, and a sleeping side woken.
    void advance(std::atomic<uint32_t>& counter);

    const uint32_t size_;
    alignas(64) std::atomic<uint32_t> filled_{0};  // blocks handed over so far
    alignas(64) std::atomic<uint32_t> used_{0};    // blocks given back so far
    alignas(64) std::atomic<int> sleepers_{0};     // sides waiting on `woken_`
    std::atomic<bool> closed_{false};
    std::mutex mutex_;
    std::condition_variable woken_;
};

template <typename Block, uint32_t size>
class BlockRing {
public:
    static constexpr uint32_t ringSize = size;  // blocks under way at once

    // Null once the user has closed the ring.
    Block* blockToFill() {
        const int place = turns_.blockToFill();
        return place >= 0 ? &blocks_[place] : nullptr;
    }
    void handOver() { turns_.handOver(); }
    Block& blockToUse() { return blocks_[turns_.blockToUse()]; }
    void giveBack() { turns_.giveBack(); }
    void close() { turns_.close(); }
    void reset() { turns_.reset(); }

private:
    RingTurns turns_{size};
    Block blocks_[size];
};
