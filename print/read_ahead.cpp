#include "print/read_ahead.h"

#include "platform/write_all.h"
#include "print/second_thread.h"

namespace {

using ReadRing = BlockRing<ReadBlock, 4>;

// One ring for the program: 256 KiB, touched only by a long look ahead.
ReadRing& theReadRing() {
    static ReadRing ring;
    return ring;
}

void readOn(int fd, int64_t at) {
    ReadRing& ring = theReadRing();
    for (;;) {
        ReadBlock* block = ring.blockToFill();
        if (block == nullptr) return;  // the scanner has stopped
        int error = 0;
        const size_t got = readUpTo(fd, block->bytes, sizeof block->bytes, at, &error);
        block->size = got;
        block->error = got == 0 ? error : 0;  // a failed read after some bytes fails again next time
        at += static_cast<int64_t>(got);
        ring.handOver();
        if (got == 0) return;
    }
}

}  // namespace

ReadAhead::ReadAhead(int fd, int64_t from, int64_t size) {
    // Two blocks and more: a shorter look ahead is over before a thread starts.
    if (size <= 0 || !takeSecondThread(size > 2 * static_cast<int64_t>(TextInput::capacity))) return;
    theReadRing().reset();
    thread_ = startBeside([fd, from] { readOn(fd, from); });
}

ReadAhead::~ReadAhead() {
    if (!thread_.joinable()) return;
    theReadRing().close();
    thread_.join();
}

const ReadBlock& ReadAhead::next() {
    ReadRing& ring = theReadRing();
    if (holding_) ring.giveBack();
    holding_ = true;
    return ring.blockToUse();
}
