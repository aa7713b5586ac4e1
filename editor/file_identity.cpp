/*
 * Records which file a name leads to and tells later whether it is still that file with the same
 * contents: resolveLinks follows the name, identifyFile adds what stat says, and fileChanged
 * compares an earlier record with a fresh one.
 */
#include "editor/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace {

constexpr int linkHops = 40;  // symbolic links followed before giving up, as the kernel does

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

bool resolveLinks(const char* name, std::string& target) {
    target = name;
    for (int hop = 0; hop < linkHops; ++hop) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        char to[PATH_MAX];
        // readlink writes no closing zero, so the string is built from the returned length.
        ssize_t n = ::readlink(target.c_str(), to, sizeof to - 1);
        if (n <= 0) return true;  // gone meanwhile: what comes next says why
        std::string next(to, static_cast<size_t>(n));
        // A relative link counts from the folder holding it: a/b pointing to c becomes a/c, and
        // plain b pointing to c becomes ./c.
        target = next[0] == '/' ? next : directoryOf(target) + "/" + next;
    }
    errno = ELOOP;
    return false;
}

FileIdentity identifyFile(const char* name, int fd) {
    FileIdentity identity;
    identity.known = true;
    if (!resolveLinks(name, identity.resolved)) identity.resolved = name;
    struct stat info {};
    identity.present = fd >= 0 ? ::fstat(fd, &info) == 0 : ::stat(identity.resolved.c_str(), &info) == 0;
    if (identity.present) {
        identity.device = info.st_dev;
        identity.inode = info.st_ino;
        identity.size = info.st_size;
        identity.modified = info.st_mtim;
    }
    return identity;
}

bool fileChanged(const FileIdentity& then, const FileIdentity& now) {
    if (!then.known || !now.present) return false;
    // A file that appeared under a name that was free at reading also counts as changed.
    if (!then.present || then.resolved != now.resolved) return true;
    return then.device != now.device || then.inode != now.inode || then.size != now.size ||
           then.modified.tv_sec != now.modified.tv_sec || then.modified.tv_nsec != now.modified.tv_nsec;
}
