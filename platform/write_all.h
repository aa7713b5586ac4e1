// The one write loop of the suite: all of a buffer to a descriptor, however
// many partial writes it takes. The read loops (readSome, readUpTo) come
// with it from font/file_io.h, below platform so that the font reads with
// them too.
#pragma once

#include <cstddef>

#include "font/file_io.h"

// Writes all `size` bytes to `fd`, going on after partial writes and
// interruptions. A descriptor opened non-blocking that has no room waits at
// most `waitMs` milliseconds for it each time (-1: as long as it takes; 0:
// not at all), so a peer that stops reading is given up instead of holding
// the caller. Returns false with errno set when the bytes did not all get
// through: the write's own error, EAGAIN when no room came in time, EIO for
// a write that took nothing.
bool writeAll(int fd, const void* data, size_t size, int waitMs = 0);
