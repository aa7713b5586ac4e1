/*
 * Loops on write until the buffer is used up, polling for room when the descriptor is full and
 * waiting is allowed; size 0 succeeds without a write.
 */
#include "platform/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

bool writeAll(int fd, const void* data, size_t size, int waitMs) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t put = ::write(fd, bytes, size);
        if (put > 0) {
            bytes += put;
            size -= static_cast<size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitMs != 0) {
            pollfd ready{fd, POLLOUT, 0};
            int got = ::poll(&ready, 1, waitMs);
            if (got > 0 && (ready.revents & POLLOUT)) continue;
            // poll sets no errno on a timeout or a hang-up, so the caller's reason is set here.
            if (got >= 0) errno = EAGAIN;  // no room in time, or the peer is gone
            return false;
        }
        if (put == 0) errno = EIO;
        return false;
    }
    return true;
}
