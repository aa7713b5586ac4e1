// Space for a file that is about to be written over in place, reserved
// before its first byte is written, so that a full disk fails the write
// before it has changed anything rather than halfway through.
#pragma once

#include <sys/types.h>

// Reserves `size` bytes for `fd` without changing its size. True when they
// are reserved, or when the file system cannot reserve space at all (the
// write then takes its chance); false with errno set when there is no room.
bool reserveFileSpace(int fd, off_t size);
