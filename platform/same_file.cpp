/*
 * Compares device and inode numbers, so hard links and symbolic links to one file match; the
 * overload taking a name stats it and passes the result on.
 */
#include "platform/same_file.h"

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool outputIsAnInput(const struct stat& output, std::initializer_list<int> inputs,
                     std::initializer_list<const char*> inputPaths) {
    struct stat input {};
    // `input` is compared only after its own stat succeeds, so a failed entry never matches on
    // numbers left from the one before.
    for (int fd : inputs)
        if (fd >= 0 && ::fstat(fd, &input) == 0 && sameFile(output, input)) return true;
    for (const char* path : inputPaths)
        if (path && *path && ::stat(path, &input) == 0 && sameFile(output, input)) return true;
    return false;
}

bool outputIsAnInput(const char* output, std::initializer_list<int> inputs,
                     std::initializer_list<const char*> inputPaths) {
    struct stat found {};
    return output && *output && ::stat(output, &found) == 0 && outputIsAnInput(found, inputs, inputPaths);
}
