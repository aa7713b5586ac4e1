/*
 * Reserves disk blocks through Linux's fallocate, or just reports success where its flag is
 * undefined.
 */
#include "platform/file_space.h"

#include <fcntl.h>

#include <cerrno>

bool reserveFileSpace(int fd, off_t size) {
#ifdef FALLOC_FL_KEEP_SIZE
    // ENOSYS means the kernel lacks the call, EOPNOTSUPP the file system: neither means a full
    // disk.
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) return false;
#else
    (void)fd;
    (void)size;
#endif
    return true;
}
