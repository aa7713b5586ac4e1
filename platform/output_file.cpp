#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/write_all.h"

namespace {

constexpr size_t pieceSize = 64 * 1024;  // bytes gathered before a write
constexpr int maxLinks = 40;             // symbolic links followed, as the kernel does

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a chain of symbolic links ends at (which may not exist yet).
bool followLinks(std::string& path) {
    for (int i = 0; i < maxLinks; ++i) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n < 0) return false;
        target[n] = '\0';
        path = target[0] == '/' ? std::string(target) : folderOf(path) + "/" + target;
    }
    errno = ELOOP;
    return false;
}

bool flush(OutputFile& file) {
    if (file.error == 0 && !writeAll(file.fd, file.pending.data(), file.pending.size())) file.error = errno;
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
    std::string pattern = folderOf(real) + "/.hzpage-XXXXXX";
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
    return file.pending.size() < pieceSize || flush(file);
}

bool commitOutputFile(OutputFile& file) {
    flush(file);
    if (!file.standardOutput && file.fd >= 0 && ::close(file.fd) != 0 && file.error == 0) file.error = errno;
    file.fd = -1;
    if (file.renamed && file.error == 0 && ::rename(file.path.c_str(), file.destination.c_str()) != 0) file.error = errno;
    if (file.error != 0) {
        if (file.renamed) ::unlink(file.path.c_str());
        errno = file.error;
        return false;
    }
    file.renamed = false;
    return true;
}

void discardOutputFile(OutputFile& file) {
    if (!file.standardOutput && file.fd >= 0) ::close(file.fd);
    file.fd = -1;
    if (file.renamed) ::unlink(file.path.c_str());
    file.renamed = false;
    file.pending.clear();
}
