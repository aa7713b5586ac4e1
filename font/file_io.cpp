/*
 * Wraps read, pread and pwrite so that a call a signal interrupts is made again. The positioned
 * pair also loops until the whole size has moved, with `done` advancing both the buffer and the
 * file offset.
 */
#include "font/file_io.h"

#include <unistd.h>

#include <cerrno>

ssize_t readSome(int fd, void* to, size_t room) {
    for (;;) {
        ssize_t got = ::read(fd, to, room);
        if (got >= 0 || errno != EINTR) return got;
    }
}

size_t readUpTo(int fd, void* to, size_t size, int64_t offset, int* error) {
    auto* out = static_cast<uint8_t*>(to);
    size_t done = 0;
    while (done < size) {
        ssize_t got = ::pread(fd, out + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && error) *error = errno;
        // Zero is the file's end, not an error: `*error` keeps the caller's value, which is why
        // copyFont starts it at 0.
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

bool writeAt(int fd, const void* data, size_t size, int64_t offset) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t put = ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        // A pwrite that returns 0 sets no errno.
        if (put == 0) errno = EIO;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}
