// An ordinary file read ahead on other threads: for the look ahead, while
// the program's thread scans it (print/text_input.cpp), as reading a block
// costs about what scanning it does and the whole text is looked through
// before its first character prints; and for the second thread's reading of
// a UTF-8 text (print/cell_stream.h), which then does no reads of its own.
//
// Model. Two readers read the file from `from` to its end with pread (the
// descriptor's place stays), each every other block, into rings of their
// own: a reader alone fell behind the scan. The user takes the blocks in
// order with `next` and may stop at any block, which closes the rings and
// ends the readers. A block of no bytes is the last: the file's end, or a
// read that failed (`error`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>

#include "print/block_ring.h"
#include "print/text_input.h"

struct ReadBlock {
    static constexpr size_t capacity = TextInput::capacity;
    static constexpr size_t room = 4;  // on either side: a character the block before cut short, zeros after
    size_t size = 0;                   // bytes read; 0: nothing more
    int error = 0;                     // when nothing more: the read's errno, or 0 at the end
    uint8_t space[room + capacity + room];

    uint8_t* bytes() { return space + room; }
    const uint8_t* bytes() const { return space + room; }
};

class ReadAhead {
public:
    static constexpr int readers = 2;
    static constexpr uint32_t blocksEach = 2;  // blocks a reader may be ahead

    // Starts the readers for the `size` bytes from `from` when they pay and
    // there is a processor for each of `together` threads, the readers
    // among them (see running()); none for a size of 0 (what cannot seek).
    ReadAhead(int fd, int64_t from, int64_t size, int together);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // False when there are no readers: the caller reads on its own.
    bool running() const { return threads_[0].joinable(); }

    // The next block; the one before goes back to its reader. The user may
    // write in the room around its bytes. Valid until the next call
    // or the end of the ReadAhead.
    ReadBlock& next();

private:
    void stop();

    int next_ = 0;  // the block `next` hands out next, counted from `from`'s
    std::thread threads_[readers];
};
