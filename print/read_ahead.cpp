#include "print/read_ahead.h"

#include "platform/write_all.h"
#include "print/second_thread.h"

namespace {

using ReadRing = BlockRing<ReadBlock, ReadAhead::blocksEach>;

// The rings of the program: 256 KiB, touched only by a long look ahead.
ReadRing& readRing(int reader) {
    static ReadRing rings[ReadAhead::readers];
    return rings[reader];
}

// Reader `reader`'s blocks: every readers-th one from the one at `at`.
void readOn(int fd, int64_t at, int reader) {
    ReadRing& ring = readRing(reader);
    constexpr auto stride = static_cast<int64_t>(ReadAhead::readers * ReadBlock::capacity);
    for (;; at += stride) {
        ReadBlock* block = ring.blockToFill();
        if (block == nullptr) return;  // the scanner has stopped
        int error = 0;
        const size_t got = readUpTo(fd, block->bytes(), ReadBlock::capacity, at, &error);
        block->size = got;
        block->error = got == 0 ? error : 0;  // a failed read after some bytes fails again next time
        ring.handOver();
        // A short block is followed by an empty one all the same: the file
        // may grow meanwhile, and the scanner is never left waiting.
        if (got == 0) return;
    }
}

}  // namespace

ReadAhead::ReadAhead(int fd, int64_t from, int64_t size, int together) {
    // Two blocks and more: a shorter look ahead is over before a thread starts.
    if (size <= 0 || !takeThreads(together, size > 2 * static_cast<int64_t>(TextInput::capacity))) return;
    for (int r = 0; r < readers; ++r) {
        readRing(r).reset();
        threads_[r] = startBeside([fd, at = from + r * static_cast<int64_t>(ReadBlock::capacity), r] {
            readOn(fd, at, r);
        });
        if (!threads_[r].joinable()) {
            stop();
            return;
        }
    }
}

ReadAhead::~ReadAhead() { stop(); }

void ReadAhead::stop() {
    for (int r = 0; r < readers; ++r) {
        if (!threads_[r].joinable()) continue;
        readRing(r).close();
        threads_[r].join();
    }
}

ReadBlock& ReadAhead::next() {
    if (next_ > 0) readRing((next_ - 1) % readers).giveBack();
    return readRing(next_++ % readers).blockToUse();
}
