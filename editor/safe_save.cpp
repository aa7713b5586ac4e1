#include "editor/safe_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "editor/file_identity.h"
#include "editor/recovery.h"
#include "editor/safe_save_test_hooks.h"
#include "platform/file_space.h"
#include "platform/write_all.h"

namespace {

constexpr size_t chunkSize = 1 << 16;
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

bool fillWithText(int fd, const void* what) {
    const auto* content = static_cast<const FileContent*>(what);
    return content->fill(fd, content->what);
}

// From the first byte, however often asked.
bool copyFile(int fd, const void* what) {
    const int from = *static_cast<const int*>(what);
    char buffer[chunkSize];
    for (off_t at = 0;;) {
        ssize_t n = ::pread(from, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!writeAll(fd, buffer, static_cast<size_t>(n))) return false;
        at += n;
    }
}

// On disk, with owner and mode, before it gets its name.
bool fillNewFile(int fd, const FileContent& what, mode_t mode, const struct stat* like) {
    if (like) {
        // Only a privileged user can give the file away; anyone else keeps it.
        int given = ::fchown(fd, like->st_uid, like->st_gid);
        (void)given;
    }
    return fillWithText(fd, &what) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
}

// Short, so a name near the system's limit still has room beside it.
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

enum class Placed { done, failed, notUnnamed, changed };

#ifdef O_TMPFILE
// 0, or the errno why not.
int giveName(int fd, const char* name) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno == EEXIST || errno == EXDEV) return errno;
    // No /proc: the privileged way, else the caller's other way.
    if (::linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0) return 0;
    return errno;
}

// Nobody put another file under that name since.
bool entryHolds(int folder, const char* name, int fd) {
    struct stat entry {}, file {};
    return ::fstatat(folder, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &file) == 0 &&
           S_ISREG(entry.st_mode) && entry.st_dev == file.st_dev && entry.st_ino == file.st_ino;
}

// Named a moment in the recovery folder (the user's own, same file system), so
// a kill between the names leaves the text with kept texts, nothing beside the
// user's file. Only our own entry, checked by inode, is renamed over the target.
// 0 when renamed; else the errno with the text in `keptIn`, or -1: try the other way.
int renameThroughRecovery(int fd, const std::string& folder, const std::string& target, std::string& keptIn) {
    KeepResult passedOver;
    int recovery = openRecoveryFolder(passedOver);
    if (recovery < 0) return -1;
    struct stat here {}, there {};
    char entry[NAME_MAX + 1];
    int result = -1;
    if (::stat(folder.c_str(), &here) == 0 && ::fstat(recovery, &there) == 0 && here.st_dev == there.st_dev &&
        nameUnnamedIn(fd, recovery, entry) == 0) {
        if (entryHolds(recovery, entry, fd) && ::renameat(recovery, entry, AT_FDCWD, target.c_str()) == 0) {
            result = 0;
        } else {
            result = errno != 0 ? errno : EEXIST;
            keptIn = std::string(recoveryFolderPath()) + "/" + entry;
        }
    }
    ::close(recovery);
    return result;
}

// For the two system calls between it and the target's name.
bool nameBeside(int fd, const std::string& folder, std::string& name) {
    for (int tries = 0; tries < temporaryNameTries; ++tries) {
        name = temporaryNameIn(folder);
        int given = giveName(fd, name.c_str());
        if (given == 0) return true;
        if (given != EEXIST) return false;
    }
    return false;
}
#endif

bool stillAsRead(const FileIdentity* expected, const std::string& target) {
    return !expected || !fileChanged(*expected, identifyFile(target.c_str()));
}

// Written unnamed, so a kill meanwhile leaves nothing. A new target is named at
// once; an existing one is replaced via a name on the way (renameThroughRecovery,
// else nameBeside).
Placed placeUnnamed(const std::string& target, const std::string& folder, bool exists, mode_t mode,
                    const struct stat* like, const FileContent& what, const FileIdentity* expected,
                    SaveOutcome& outcome) {
#ifdef O_TMPFILE
    if (unnamedFilesAvoided) return Placed::notUnnamed;
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode & 0777);
    if (fd < 0) return Placed::notUnnamed;  // the named way tries, and says why it cannot
    if (!fillNewFile(fd, what, mode, like)) {
        outcome.reason = std::strerror(errno);
        ::close(fd);
        return Placed::failed;
    }
    if (!stillAsRead(expected, target)) {
        ::close(fd);
        return Placed::changed;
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
    std::string keptIn;
    const int renamed = renameThroughRecovery(fd, folder, target, keptIn);
    if (renamed == 0) {
        ::close(fd);
        return Placed::done;
    }
    if (!keptIn.empty()) {
        ::close(fd);
        outcome.reason = std::strerror(renamed);
        outcome.rescueName = keptIn;  // the text is kept there already
        return Placed::failed;
    }
    std::string onTheWay;
    const bool named = nameBeside(fd, folder, onTheWay);
    ::close(fd);
    if (!named) return Placed::notUnnamed;
    if (::rename(onTheWay.c_str(), target.c_str()) != 0) {
        outcome.reason = std::strerror(errno);
        ::unlink(onTheWay.c_str());
        return Placed::failed;
    }
    return Placed::done;
#else
    (void)target, (void)folder, (void)exists, (void)mode, (void)like, (void)what, (void)expected, (void)outcome;
    return Placed::notUnnamed;
#endif
}

// For file systems without unnamed files: a kill meanwhile leaves that name.
Placed placeNamed(const std::string& target, const std::string& folder, mode_t mode, const struct stat* like,
                  const FileContent& what, const FileIdentity* expected, std::string& reason) {
    std::string temporary = folder + "/.hz-XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return Placed::failed;
    }
    bool ok = fillNewFile(fd, what, mode, like);
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && !stillAsRead(expected, target)) {
        ::unlink(temporary.c_str());
        return Placed::changed;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        reason = std::strerror(error);
    }
    return ok ? Placed::done : Placed::failed;
}

// Old bytes into the recovery folder first, then room reserved (a full disk
// refuses before anything changed), then the new bytes over the old.
Placed writeInPlace(const std::string& target, const FileContent& what, const FileIdentity* expected,
                    SaveOutcome& outcome) {
    int old = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (old < 0) {
        outcome.reason = std::strerror(errno);
        return Placed::failed;
    }
    // Asked of the opened file, so the one written is the one that was read.
    if (expected && fileChanged(*expected, identifyFile(target.c_str(), old))) {
        ::close(old);
        return Placed::changed;
    }
    KeepResult kept;
    const bool keptOld = writeRecoveryFile(kept, copyFile, &old, nullptr);
    if (!keptOld) {
        ::close(old);
        outcome.reason = std::string("its old text could not be kept first: ") + kept.passedOver;
        return Placed::failed;
    }
    outcome.oldTextKept = kept.path;
    int fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {}, read {};
    if (fd >= 0 && (::fstat(fd, &opened) != 0 || ::fstat(old, &read) != 0 || opened.st_dev != read.st_dev ||
                    opened.st_ino != read.st_ino)) {
        ::close(fd);
        ::close(old);
        return Placed::changed;
    }
    ::close(old);
    if (fd < 0) {
        outcome.reason = std::strerror(errno);
        return Placed::failed;
    }
    const off_t size = static_cast<off_t>(what.size);
    if (!reserveFileSpace(fd, size)) {
        outcome.reason = std::strerror(errno);
        ::close(fd);
        return Placed::failed;
    }
    bool ok = fillWithText(fd, &what) && ::ftruncate(fd, size) == 0 && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) outcome.reason = std::strerror(error);
    return ok ? Placed::done : Placed::failed;
}

// Beside the file (whole or absent), else recovery, $TMPDIR's or /tmp's folder.
void keepRescue(const FileContent& what, const std::string& target, SaveOutcome& outcome) {
    char path[recoveryPathSize];
    if (writeRescueBeside(path, target.c_str(), fillWithText, &what)) {
        outcome.rescueName = path;
        return;
    }
    const std::string besideReason = std::strerror(errno);
    KeepResult kept;
    if (writeRecoveryFile(kept, fillWithText, &what, nullptr)) {
        outcome.rescueName = kept.path;
        return;
    }
    outcome.rescueReason = "beside the file: " + besideReason + "; " + kept.passedOver;
}

// The file stays as the other program left it.
void keepChanged(const FileContent& what, const char* name, SaveOutcome& outcome) {
    outcome.changed = true;
    outcome.reason = "changed since it was read";
    KeepResult kept;
    if (writeRecoveryFile(kept, fillWithText, &what, name))
        outcome.rescueName = kept.path;
    else
        outcome.rescueReason = kept.passedOver;
}

}  // namespace

void saveSafely(const char* name, const FileContent& what, const FileIdentity* expected, SaveOutcome& outcome) {
    std::string target;
    auto fail = [&](const std::string& why) {
        outcome.reason = why;
        keepRescue(what, target, outcome);
    };
    if (!resolveLinks(name, target)) return fail(std::strerror(errno));
    if (!stillAsRead(expected, target)) return keepChanged(what, name, outcome);

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return fail(std::strerror(errno));
    Placed placed = Placed::notUnnamed;
    if (exists) {
        if (!S_ISREG(old.st_mode)) return fail("Not a regular file");
        // A rename ignores the old file's own permissions: ask them first.
        if (::access(target.c_str(), W_OK) != 0) return fail(std::strerror(errno));
        if (old.st_nlink > 1) placed = writeInPlace(target, what, expected, outcome);
    }
    const mode_t mode = exists ? old.st_mode & 07777 : modeForNewFile();
    const struct stat* like = exists ? &old : nullptr;
    const std::string folder = directoryOf(target);
    if (placed == Placed::notUnnamed && !(exists && old.st_nlink > 1))
        placed = placeUnnamed(target, folder, exists, mode, like, what, expected, outcome);
    if (placed == Placed::changed) return keepChanged(what, name, outcome);
    if (placed == Placed::failed && !outcome.rescueName.empty()) return;
    std::string reason = outcome.reason;
    if (placed == Placed::notUnnamed) placed = placeNamed(target, folder, mode, like, what, expected, reason);
    if (placed == Placed::changed) return keepChanged(what, name, outcome);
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

// A test hook (safe_save_test_hooks.h); the keeps follow it.
void avoidUnnamedFilesForTest(bool avoid) {
    unnamedFilesAvoided = avoid;
    avoidUnnamedKeepsForTest(avoid);
}
