#include "print/block_ring.h"

#include <chrono>
#include <thread>

namespace {

constexpr auto lookFor = std::chrono::microseconds(50);
constexpr auto yieldFor = std::chrono::milliseconds(5);

}  // namespace

template <typename Ready>
void RingTurns::waitFor(const std::atomic<uint32_t>& counter, Ready ready) {
    // Plain loads, no pause instruction between them: on a virtual machine a
    // loop of pauses hands the processor to the host, for far longer than a
    // block takes.
    auto look = [&](std::chrono::steady_clock::time_point until, bool yield) {
        do {
            for (int i = 0; i < 64; ++i)
                if (ready(counter.load(std::memory_order_acquire))) return true;
            if (yield) std::this_thread::yield();
        } while (std::chrono::steady_clock::now() < until);
        return false;
    };
    if (ready(counter.load(std::memory_order_acquire))) return;
    const auto began = std::chrono::steady_clock::now();
    if (look(began + lookFor, false) || look(began + yieldFor, true)) return;
    std::unique_lock<std::mutex> lock(mutex_);
    sleepers_.fetch_add(1);
    while (!ready(counter.load())) woken_.wait(lock);
    sleepers_.fetch_sub(1);
}

void RingTurns::advance(std::atomic<uint32_t>& counter) {
    counter.fetch_add(1);
    if (sleepers_.load() > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_.notify_all();
    }
}

int RingTurns::blockToFill() {
    const uint32_t next = filled_.load(std::memory_order_relaxed);
    waitFor(used_, [&](uint32_t used) { return next - used < size_ || closed_.load(std::memory_order_acquire); });
    if (closed_.load(std::memory_order_acquire)) return -1;
    return static_cast<int>(next % size_);
}

int RingTurns::blockToUse() {
    const uint32_t next = used_.load(std::memory_order_relaxed);
    waitFor(filled_, [next](uint32_t filled) { return filled != next; });
    return static_cast<int>(next % size_);
}

void RingTurns::close() {
    closed_.store(true);
    // Wakes a filler that sleeps on `used_`, as a block given back would.
    advance(used_);
}

void RingTurns::reset() {
    filled_.store(0);
    used_.store(0);
    closed_.store(false);
}
