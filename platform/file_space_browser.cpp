// The web page's files are in memory (and its file system has no hard links,
// so no file is written over in place): there is no space to reserve.
#include "platform/file_space.h"

bool reserveFileSpace(int, off_t) { return true; }
