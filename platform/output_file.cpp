/*
 * Gathers output in memory, writes it in pieces through one descriptor and, for a regular file,
 * gives it its name at the end. createOutputFile chooses between standard output, an existing
 * device or pipe, an unnamed file and a temporary one, and sets the flags by which
 * commitOutputFile and discardOutputFile finish the job. The first errno stays in file.error,
 * which stops further writes and the naming.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/write_all.h"

namespace {

constexpr size_t pieceSize = 64 * 1024;  // bytes gathered before a write
constexpr int maxLinks = 40;             // symbolic links followed, as the kernel does

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The end of the chain may not exist yet.
bool followLinks(std::string& path) {
    for (int i = 0; i < maxLinks; ++i) {
        struct stat info {};
        // A name that lstat cannot examine ends the chain as well, so a file still to be made
        // passes.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n < 0) return false;
        target[n] = '\0';
        // A relative target counts from the link's own folder: /a/b pointing to c becomes /a/c.
        path = target[0] == '/' ? std::string(target) : folderOf(path) + "/" + target;
    }
    errno = ELOOP;
    return false;
}

// A name beside `destination` that nothing holds: ".hzpage-" and six letters.
std::string temporaryNameBeside(const std::string& destination) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[6] = {};
    if (::getentropy(random, sizeof random) != 0)
        for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(::rand());
    std::string name = folderOf(destination) + "/.hzpage-";
    // A repeated draw does no harm: linkUnnamed refuses a taken name and nameUnnamed draws again,
    // up to 100 times.
    for (unsigned char r : random) name += letters[r % (sizeof letters - 1)];
    return name;
}

bool linkUnnamed(int fd, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    // The caller reads errno to tell a taken name from a real failure.
    if (errno == EEXIST) return false;
    return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;  // no /proc: the privileged way
}

// A taken name is replaced through a temporary name renamed over it.
bool nameUnnamed(OutputFile& file) {
    if (linkUnnamed(file.fd, file.destination)) return true;
    if (errno != EEXIST) return false;
    for (int tries = 0; tries < 100; ++tries) {
        const std::string temporary = temporaryNameBeside(file.destination);
        if (!linkUnnamed(file.fd, temporary)) {
            if (errno == EEXIST) continue;
            return false;
        }
        // linkat cannot replace an existing file but rename can, in one step, so the destination
        // holds either the old file or the whole new one.
        if (::rename(temporary.c_str(), file.destination.c_str()) == 0) return true;
        const int error = errno;
        ::unlink(temporary.c_str());
        // unlink may have changed errno; the caller needs the one from rename.
        errno = error;
        return false;
    }
    errno = EEXIST;
    return false;
}

bool flush(OutputFile& file) {
    if (file.error == 0 && !writeAll(file.fd, file.pending.data(), file.pending.size())) file.error = errno;
    // Emptied after a failure too, so bytes that can no longer be written do not pile up.
    file.pending.clear();
    return file.error == 0;
}

}  // namespace

bool createOutputFile(OutputFile& file, const std::string& target) {
    file = OutputFile{};
    file.target = target;
    file.pending.reserve(pieceSize);
    if (target == "-") {
        file.standardOutput = true;
        file.fd = STDOUT_FILENO;
        return true;
    }
    std::string real = target;
    if (!followLinks(real)) return false;
    struct stat info {};
    if (::stat(real.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        // A device or a pipe is written as it is: renaming over it would
        // replace it with a plain file.
        file.fd = ::open(real.c_str(), O_WRONLY | O_CLOEXEC);
        return file.fd >= 0;
    }
#ifdef O_TMPFILE
    // Unnamed until it is whole: a kill at any moment leaves nothing.
    file.fd = ::open(folderOf(real).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (file.fd >= 0) {
        file.destination = real;
        file.unnamed = true;
        return true;
    }
#endif
    // Also reached when the O_TMPFILE open fails, as on a file system without support for it.
    std::string pattern = folderOf(real) + "/.hzpage-XXXXXX";
    // Writes the chosen letters into pattern and creates the file with mode 0600, hence the fchmod
    // below.
    file.fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (file.fd < 0) return false;
    // As open(2) would have made it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(file.fd, 0666 & ~mask);
    file.path = pattern;
    file.destination = real;
    file.renamed = true;
    return true;
}

bool writeOutputFile(OutputFile& file, const uint8_t* bytes, size_t size) {
    if (file.error != 0) return false;
    file.pending.insert(file.pending.end(), bytes, bytes + size);
    // True may mean merely gathered: of two 40000-byte calls, the first waits and the second,
    // reaching 80000, writes everything.
    return file.pending.size() < pieceSize || flush(file);
}

bool commitOutputFile(OutputFile& file) {
    // The result can be ignored because a failure stays in file.error, tested at each step below.
    flush(file);
    // Must come before close: until it is linked, the file can be reached only through its
    // descriptor.
    if (file.unnamed && file.error == 0 && !nameUnnamed(file)) file.error = errno;
    file.unnamed = false;
    if (!file.standardOutput && file.fd >= 0 && ::close(file.fd) != 0 && file.error == 0) file.error = errno;
    file.fd = -1;
    // Renamed only after a good close, so a late write error leaves the old destination untouched.
    if (file.renamed && file.error == 0 && ::rename(file.path.c_str(), file.destination.c_str()) != 0) file.error = errno;
    if (file.error != 0) {
        if (file.renamed) ::unlink(file.path.c_str());
        errno = file.error;
        return false;
    }
    // Keeps a later discardOutputFile from unlinking path.
    file.renamed = false;
    return true;
}

void discardOutputFile(OutputFile& file) {
    file.unnamed = false;
    // For an unnamed file, closing is enough to make it vanish; only a temporary name needs the
    // unlink below.
    if (!file.standardOutput && file.fd >= 0) ::close(file.fd);
    file.fd = -1;
    if (file.renamed) ::unlink(file.path.c_str());
    file.renamed = false;
    file.pending.clear();
}
