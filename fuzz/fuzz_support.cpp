/*
 * Gives the fuzz targets repeatable input and a disposable place for files. The byte and block
 * readers keep their position in the object, so the same input gives the same run. The folder is
 * shared by the whole process: the first privateFolder call makes it, points the environment into
 * it and registers its removal, and emptyPrivateFolder clears it between runs. Failed setup and
 * broken properties both end in fuzzFail.
 */
#include "fuzz/fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/write_all.h"

// The view points into the input, without a copy. For 41 42 00 43, until(0) returns two bytes and
// moves on three, leaving 43.
std::string_view FuzzBytes::until(uint8_t stop) {
    const void* found = size ? std::memchr(data, stop, size) : nullptr;
    const size_t length = found ? static_cast<size_t>(static_cast<const uint8_t*>(found) - data) : size;
    std::string_view taken(reinterpret_cast<const char*>(data), length);
    const size_t skip = found ? length + 1 : length;
    data += skip;
    size -= skip;
    return taken;
}

size_t BlockSizes::next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Mostly small blocks, where the seams are; now and then a large one.
    const size_t size = (state & 3) == 0 ? state >> 8 : (state >> 8) % 16;
    // The remainder keeps the size within 1 to `largest`, which must not be 0: with `largest` 10,
    // a drawn 13 gives 1 + 3 = 4.
    return 1 + size % largest;
}

void fuzzFail(const std::string& what) {
    std::fprintf(stderr, "\nfuzz property broken: %s\n", what.c_str());
    std::fflush(stderr);
    // abort runs no atexit handlers, so the private folder stays behind after a finding.
    std::abort();
}

namespace {

std::string folder;

// Removes the entries of `path`, and their contents, but `path` itself.
void removeContents(const std::string& path, bool keepStateFolder) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // The recursion passes false, so only a top-level "state" is kept.
        if (keepStateFolder && name == "state") continue;
        const std::string full = path + "/" + name;
        struct stat info {};
        // lstat does not follow links: a link to a folder is unlinked itself, and its target's
        // contents stay.
        if (::lstat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            removeContents(full, false);
            ::rmdir(full.c_str());
        } else {
            ::unlink(full.c_str());
        }
    }
    ::closedir(dir);
}

void removeFolder() {
    if (folder.empty()) return;
    removeContents(folder, false);
    ::rmdir(folder.c_str());
}

}  // namespace

const std::string& privateFolder() {
    // Later calls must stop here, since TMPDIR names this very folder once the first call is done.
    if (!folder.empty()) return folder;
    // A memory file system where there is one: a save syncs its file and
    // folder, which on a disk costs more than the rest of a run.
    const char* tmp = std::getenv("TMPDIR");
    struct stat shm {};
    const bool inMemory = ::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && ::access("/dev/shm", W_OK) == 0;
    std::string pattern = std::string(inMemory ? "/dev/shm" : tmp && *tmp ? tmp : "/tmp") + "/hz-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so `pattern` then holds the real path.
    if (!::mkdtemp(pattern.data())) fuzzFail("cannot make a private folder " + pattern + ": " + std::strerror(errno));
    folder = pattern;
    std::atexit(removeFolder);
    const std::string state = folder + "/state";
    ::mkdir(state.c_str(), 0700);
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    ::setenv("HZ_PRINTER", (folder + "/printer").c_str(), 1);
    ::setenv("TMPDIR", folder.c_str(), 1);  // rescue files of last resort, too
    return folder;
}

void emptyPrivateFolder() { removeContents(privateFolder(), true); }

void writeWholeFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) fuzzFail("cannot create " + path + ": " + std::strerror(errno));
    if (!writeAll(fd, bytes.data(), bytes.size())) fuzzFail("cannot write " + path + ": " + std::strerror(errno));
    ::close(fd);
}

std::string readWholeFile(const std::string& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char block[65536];
    for (;;) {
        const ssize_t n = readSome(fd, block, sizeof block);
        if (n <= 0) break;
        bytes.append(block, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

std::string hexOf(std::string_view bytes, size_t most) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < bytes.size() && i < most; ++i) {
        // A plain char may be negative; unsigned, E5 gives indexes 14 and 5, "e5".
        const auto b = static_cast<uint8_t>(bytes[i]);
        if (i) hex += ' ';
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    if (bytes.size() > most) hex += " ...";
    return hex;
}
