// The read loops of the suite, and the write of bytes in a file's middle.
// They sit in font/, the lowest layer that touches files, so that the font
// shares them with the programs; platform/write_all.h, where programs look
// for them beside writeAll, includes this header.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// One read(2) into `to`, tried again after an interruption: the bytes read,
// 0 at the end, or -1 with errno set.
ssize_t readSome(int fd, void* to, size_t room);

// Reads from `offset` until `size` bytes are in or the file ends (pread(2):
// the descriptor's position stays). Returns the bytes read; a read that
// fails ends the loop and puts its errno in `*error` when that is given.
size_t readUpTo(int fd, void* to, size_t size, int64_t offset, int* error = nullptr);


// Writes all `size` bytes at `offset` (pwrite(2)), going on after partial
// writes and interruptions: writeAll for a place in an ordinary file.
// Returns false with errno set when they did not all get there (EIO for a
// write that took nothing).
bool writeAt(int fd, const void* data, size_t size, int64_t offset);
