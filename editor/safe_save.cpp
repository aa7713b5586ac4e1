#include "editor/safe_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "editor/recovery.h"
#include "platform/file_space.h"
#include "platform/write_all.h"

namespace {

constexpr size_t chunkSize = 1 << 16;
constexpr int linkHops = 40;            // symbolic links followed before giving up, as the kernel does
constexpr int temporaryNameTries = 100;  // short names tried before a folder counts as full of them

bool unnamedFilesAvoided = false;

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

mode_t modeForNewFile() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The file `name` stands for: its symbolic links followed, also one that
// names no file yet (that file is the one to create). False, with errno
// ELOOP, for a chain of links that does not end.
bool resolveLinks(const char* name, std::string& target) {
    target = name;
    for (int hop = 0; hop < linkHops; ++hop) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        char to[PATH_MAX];
        ssize_t n = ::readlink(target.c_str(), to, sizeof to - 1);
        if (n <= 0) return true;  // gone meanwhile: what comes next says why
        std::string next(to, static_cast<size_t>(n));
        target = next[0] == '/' ? next : directoryOf(target) + "/" + next;
    }
    errno = ELOOP;
    return false;
}

bool fillWithText(int fd, const void* what) {
    const auto* content = static_cast<const FileContent*>(what);
    return content->fill(fd, content->what);
}

bool copyFile(int fd, const void* what) {
    const int from = *static_cast<const int*>(what);
    char buffer[chunkSize];
    for (;;) {
        ssize_t n = readSome(from, buffer, sizeof buffer);
        if (n < 0) return false;
        if (n == 0) return true;
        if (!writeAll(fd, buffer, static_cast<size_t>(n))) return false;
    }
}

// A new file's bytes, owner and mode, on the disk before it gets its name.
bool fillNewFile(int fd, const FileContent& what, mode_t mode, const struct stat* like) {
    if (like) {
        // Only a privileged user can give the file away; anyone else keeps it.
        int given = ::fchown(fd, like->st_uid, like->st_gid);
        (void)given;
    }
    return fillWithText(fd, &what) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
}

// ".hz-" and six letters: short, so that a name near the system's limit
// still has room beside it.
std::string temporaryNameIn(const std::string& folder) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static unsigned counter = 0;
    unsigned char random[6];
    if (::getentropy(random, sizeof random) != 0)
        for (size_t i = 0; i < sizeof random; ++i)
            random[i] = static_cast<unsigned char>((::getpid() >> (3 * i)) + 37 * ++counter);
    std::string name = folder + "/.hz-";
    for (unsigned char r : random) name += letters[r % (sizeof letters - 1)];
    return name;
}

void syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

enum class Placed { done, failed, notUnnamed };

#ifdef O_TMPFILE
// Gives the unnamed file `fd` the name `name`: 0, or the errno why not.
int giveName(int fd, const char* name) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno == EEXIST || errno == EXDEV) return errno;
    // No /proc: the privileged way, else the caller's other way.
    if (::linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0) return 0;
    return errno;
}

// A name for the unnamed file on its way to an existing target's name, in the
// recovery folder when that lies on the target's file system: a kill between
// the two names then leaves the new text where kept texts are, nothing beside
// the user's file. Else a short name in the target's folder, for those two
// system calls.
bool nameOnTheWay(int fd, const std::string& folder, std::string& name, bool& kept) {
    struct stat here {}, there {};
    const char* recovery = makeRecoveryFolder();
    if (*recovery && ::stat(folder.c_str(), &here) == 0 && ::stat(recovery, &there) == 0 && here.st_dev == there.st_dev) {
        char path[recoveryPathSize];
        for (int attempt = 1; recoveryName(path, recovery, attempt); ++attempt) {
            int given = giveName(fd, path);
            if (given == 0) {
                name = path;
                kept = true;
                return true;
            }
            if (given != EEXIST) break;
        }
    }
    kept = false;
    for (int tries = 0; tries < temporaryNameTries; ++tries) {
        name = temporaryNameIn(folder);
        int given = giveName(fd, name.c_str());
        if (given == 0) return true;
        if (given != EEXIST) return false;
    }
    return false;
}
#endif

// The text as a new unnamed file in the target's folder, then given the
// target's name: a kill while it is written leaves nothing behind. A new
// target gets its name at once; an existing one is replaced through a name
// on the way (nameOnTheWay), renamed over it.
Placed placeUnnamed(const std::string& target, const std::string& folder, bool exists, mode_t mode,
                    const struct stat* like, const FileContent& what, SaveOutcome& outcome) {
#ifdef O_TMPFILE
    if (unnamedFilesAvoided) return Placed::notUnnamed;
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode & 0777);
    if (fd < 0) return Placed::notUnnamed;  // the named way tries, and says why it cannot
    if (!fillNewFile(fd, what, mode, like)) {
        outcome.reason = std::strerror(errno);
        ::close(fd);
        return Placed::failed;
    }
    if (!exists) {
        int given = giveName(fd, target.c_str());
        if (given == 0) {
            ::close(fd);
            return Placed::done;
        }
        if (given != EEXIST) {
            ::close(fd);
            return Placed::notUnnamed;
        }
    }
    std::string onTheWay;
    bool kept = false;
    const bool named = nameOnTheWay(fd, folder, onTheWay, kept);
    ::close(fd);
    if (!named) return Placed::notUnnamed;
    if (::rename(onTheWay.c_str(), target.c_str()) != 0) {
        outcome.reason = std::strerror(errno);
        if (kept)
            outcome.rescueName = onTheWay;  // the text is kept there already
        else
            ::unlink(onTheWay.c_str());
        return Placed::failed;
    }
    return Placed::done;
#else
    (void)target, (void)folder, (void)exists, (void)mode, (void)like, (void)what, (void)outcome;
    return Placed::notUnnamed;
#endif
}

// The same under a short temporary name, where the file system has no
// unnamed files: a kill while it is written leaves that name behind.
bool placeNamed(const std::string& target, const std::string& folder, mode_t mode, const struct stat* like,
                const FileContent& what, std::string& reason) {
    std::string temporary = folder + "/.hz-XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    bool ok = fillNewFile(fd, what, mode, like);
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        reason = std::strerror(error);
    }
    return ok;
}

// A file with several links, written where it is: its old bytes first into
// the recovery folder, then the room for the new ones asked for (so that a
// full disk refuses before anything changed), then the new bytes over the old.
bool writeInPlace(const std::string& target, const FileContent& what, SaveOutcome& outcome) {
    int old = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (old < 0) {
        outcome.reason = std::strerror(errno);
        return false;
    }
    char keptIn[recoveryPathSize];
    int error = 0;
    bool kept = writeRecoveryFile(keptIn, copyFile, &old, &error);
    ::close(old);
    if (!kept) {
        outcome.reason = std::string("its old text could not be kept first: ") + std::strerror(error);
        return false;
    }
    outcome.oldTextKept = keptIn;
    int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        outcome.reason = std::strerror(errno);
        return false;
    }
    const off_t size = static_cast<off_t>(what.size);
    if (!reserveFileSpace(fd, size)) {
        outcome.reason = std::strerror(errno);
        ::close(fd);
        return false;
    }
    bool ok = fillWithText(fd, &what) && ::ftruncate(fd, size) == 0 && ::fsync(fd) == 0;
    error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) outcome.reason = std::strerror(error);
    return ok;
}

bool fillAndSync(int fd, const FileContent& what) { return fillWithText(fd, &what) && ::fsync(fd) == 0; }

// The text kept when the save failed: beside the file, under a short name
// there when the long one does not fit, else in the recovery folder or $TMPDIR.
void keepRescue(const FileContent& what, const std::string& target, SaveOutcome& outcome) {
    const std::string patterns[] = {target + ".rescue-XXXXXX", directoryOf(target) + "/hz-rescue-XXXXXX"};
    for (const std::string& pattern : patterns) {
        std::string name = pattern;
        int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) continue;
        bool ok = fillAndSync(fd, what);
        if (::close(fd) == 0 && ok) {
            outcome.rescueName = name;
            return;
        }
        ::unlink(name.c_str());
    }
    char path[recoveryPathSize];
    int error = 0;
    if (writeRecoveryFile(path, fillWithText, &what, &error)) {
        outcome.rescueName = path;
        return;
    }
    outcome.rescueReason = std::strerror(error);
}

}  // namespace

void saveSafely(const char* name, const FileContent& what, SaveOutcome& outcome) {
    std::string target;
    auto fail = [&](const std::string& why) {
        outcome.reason = why;
        keepRescue(what, target, outcome);
    };
    if (!resolveLinks(name, target)) return fail(std::strerror(errno));

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return fail(std::strerror(errno));
    if (exists) {
        if (!S_ISREG(old.st_mode)) return fail("Not a regular file");
        // The new file replaces the old one by a rename, which the old file's
        // own permissions would not stop: ask them first.
        if (::access(target.c_str(), W_OK) != 0) return fail(std::strerror(errno));
        if (old.st_nlink > 1) {
            if (!writeInPlace(target, what, outcome)) return fail(outcome.reason);
            outcome.saved = true;
            return;
        }
    }
    const mode_t mode = exists ? old.st_mode & 07777 : modeForNewFile();
    const struct stat* like = exists ? &old : nullptr;
    const std::string folder = directoryOf(target);
    Placed placed = placeUnnamed(target, folder, exists, mode, like, what, outcome);
    if (placed == Placed::failed && !outcome.rescueName.empty()) return;
    std::string reason = outcome.reason;
    if (placed == Placed::notUnnamed)
        placed = placeNamed(target, folder, mode, like, what, reason) ? Placed::done : Placed::failed;
    if (placed == Placed::failed) return fail(reason);
    syncFolder(folder);
    outcome.saved = true;
}

void keepInRescue(const char* name, const FileContent& what, const std::string& reason, SaveOutcome& outcome) {
    outcome.reason = reason;
    std::string target;
    if (!resolveLinks(name, target)) target = name;
    keepRescue(what, target, outcome);
}

// A test hook (safe_save_test_hooks.h).
void avoidUnnamedFilesForTest(bool avoid) { unnamedFilesAvoided = avoid; }
