/*
 * Keeps unsaved text in a file of its own, both from ordinary code and from inside a signal
 * handler. prepareRecovery works out folders and name into R beforehand, and watchUnsavedText
 * names the text and installs the handler, which only reads what is ready. Both ways compose the
 * text and call writeRecoveryFile, which tries the recovery folder, then a fresh private folder
 * under the temporary ones, then the edited file's own folder, noting each failure for the final
 * message. textSafe keeps a text from being kept again.
 */
#include "editor/recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "editor/safe_save_test_hooks.h"
#include "editor/text_file.h"
#include "platform/ending_signals.h"
#include "platform/write_all.h"

namespace {

constexpr char recoverySubfolder[] = "/hz/recovery";
constexpr char stateUnderHome[] = "/.local/state";
constexpr char lastSpare[] = "/tmp";
constexpr int sameSecondTries = 99;  // names "-2" to "-99" after a taken one
constexpr int temporaryNameTries = 100;  // random names tried before a folder counts as full of them
constexpr size_t timeSuffixSize = sizeof "-YYYYMMDD-HHMMSS-99" - 1;
// The suffix is 19 characters, so with a NAME_MAX of 255 the name keeps up to 236 bytes.
constexpr size_t nameRoom = NAME_MAX - timeSuffixSize;
static_assert(nameRoom >= 200, "a long file name keeps most of itself in its recovery file's name");

// Worked out early, so a signal's keeping only reads it.
struct RecoveryPlace {
    char folder[recoveryPathSize];  // $XDG_STATE_HOME/hz/recovery, or under ~/.local/state; empty: none known
    char spare[recoveryPathSize];   // $TMPDIR; empty when unset
    char name[nameRoom + 1];        // the file's own name, cut on a character to leave room for the time
    long utcOffset;                 // seconds east of UTC, as the local time was when prepared
};

// Static, so all its strings are empty until prepareRecovery has run.
RecoveryPlace R;
const EditorState* watched = nullptr;   // the text the signals keep
// Shared between the handler and ordinary code, hence this type.
volatile sig_atomic_t textSafe = 0;     // it needs no keeping: saved, or kept already
bool unnamedKeepsAvoided = false;       // tests: as on a file system without O_TMPFILE

// Built in a fixed buffer, as a signal handler may; `fits` says if all fit.
struct Line {
    char* text;
    size_t room;
    size_t used = 0;
    bool fits = true;

    // `from` continues a text already in the buffer; it must be below `size`, since the closing
    // zero is written there at once.
    Line(char* buffer, size_t size, size_t from = 0) : text(buffer), room(size), used(from) { text[used] = '\0'; }
    void put(char c) {
        // One byte stays free for the closing zero: a buffer of 5 takes 4 characters. What does
        // not fit is dropped, and `fits` stays false from then on.
        if (used + 1 >= room) {
            fits = false;
            return;
        }
        text[used++] = c;
        text[used] = '\0';
    }
    void add(const char* s) {
        while (*s) put(*s++);
    }
    // `digits` is a least width, filled with zeros: 7 with 2 digits gives 07. The digits come out
    // lowest first and are put in reverse.
    void number(unsigned long n, int digits = 1) {
        char d[24];
        int k = 0;
        do {
            d[k++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n > 0 || k < digits);
        while (k > 0) put(d[--k]);
    }
};

void copyInto(char* to, size_t room, const std::string& from) {
    if (from.size() >= room) {
        to[0] = '\0';  // a folder whose name does not fit is no folder of ours
        return;
    }
    std::memcpy(to, from.c_str(), from.size() + 1);
}

// From the clock and the prepared offset: reading the time zone is not
// signal-safe.
void putLocalTime(Line& line) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t t = static_cast<int64_t>(now.tv_sec) + R.utcOffset;
    int64_t days = t / 86400, seconds = t % 86400;
    // Division rounds toward zero, so a time before 1970 leaves negative seconds: -1 becomes 86399
    // on day -1.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01, in 400-year eras.
    const int64_t z = days + 719468;
    // Eras and years start on 1 March, which puts the leap day at the end of a year. 1970-01-01 is
    // z = 719468, so era 4, day of era 135080, year of era 369 and day of year 306.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0. Day of year 306 gives m = 10 and day 1, which is 1 January.
    const int64_t m = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * m + 2) / 5 + 1;
    const int64_t month = m < 10 ? m + 3 : m - 9;
    // January and February belong to the next civil year: 369 + 1600 + 1 = 1970.
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    line.number(static_cast<unsigned long>(year), 4);
    line.number(static_cast<unsigned long>(month), 2);
    line.number(static_cast<unsigned long>(day), 2);
    line.put('-');
    line.number(static_cast<unsigned long>(seconds / 3600), 2);
    line.number(static_cast<unsigned long>(seconds / 60 % 60), 2);
    line.number(static_cast<unsigned long>(seconds % 60), 2);
}

// Makes each folder along the path in turn: /a/b tries /a, then /a/b. Failures are ignored, as a
// folder that exists fails too; the caller learns the outcome when it opens the path.
void makeFolders(const char* path) {
    char folder[recoveryPathSize];
    size_t n = std::strlen(path);
    if (n >= sizeof folder) return;
    std::memcpy(folder, path, n + 1);
    for (size_t i = 1; i <= n; ++i) {
        if (folder[i] != '/' && folder[i] != '\0') continue;
        const char kept = folder[i];
        folder[i] = '\0';
        ::mkdir(folder, 0700);
        folder[i] = kept;
    }
}

// Without the locale, which a signal handler must not touch.
const char* errorText(int error) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    // Null for a number it does not know, which then gets the general text below.
    if (const char* text = ::strerrordesc_np(error)) return text;
#endif
    (void)error;
    return "the system gave an error";
}

// Appends to the notes already there, as in "A: reason; B: reason", so passedOver must hold a
// terminated string, empty at first.
void notePassedOver(KeepResult& result, const char* place, const char* reason) {
    Line line(result.passedOver, sizeof result.passedOver, std::strlen(result.passedOver));
    if (line.used > 0) line.add("; ");
    line.add(place);
    line.add(": ");
    line.add(reason);
}

void joinPath(char (&path)[recoveryPathSize], const char* folder, const char* entry) {
    Line line(path, sizeof path);
    if (folder && *folder) {
        line.add(folder);
        line.put('/');
    }
    line.add(entry);
}

// Hard to guess in time; from clock and pid, since a signal handler has no
// random source.
void putRandomLetters(Line& line, int count) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static unsigned long counter = 0;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The counter makes two calls differ even when the clock has not moved between them.
    unsigned long x = static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(::getpid()) << 20) ^
                      (++counter * 0x9E3779B97F4A7C15ul);
    for (int i = 0; i < count; ++i) {
        x ^= x >> 13;
        x *= 0xff51afd7ed558ccdul;
        x ^= x >> 29;
        line.put(letters[x % (sizeof letters - 1)]);
    }
}

using EntryNamer = bool (*)(char (&entry)[NAME_MAX + 1], int attempt, const void* context);

bool recoveryNamer(char (&entry)[NAME_MAX + 1], int attempt, const void*) { return recoveryEntry(entry, attempt); }

// hz-rescue-XXXXXX when TARGET.rescue-XXXXXX is too long a name.
bool rescueNamer(char (&entry)[NAME_MAX + 1], int attempt, const void* context) {
    // Returning false is how a namer ends the caller's loop over names.
    if (attempt > temporaryNameTries) return false;
    const char* base = static_cast<const char*>(context);
    Line line(entry, sizeof entry);
    line.add(base);
    line.add(".rescue-");
    putRandomLetters(line, 6);
    // The ending takes 14 bytes, so with a NAME_MAX of 255 a base name of up to 241 bytes fits; a
    // longer one starts the buffer over with the fixed name.
    if (line.fits) return true;
    Line shorter(entry, sizeof entry);
    shorter.add("hz-rescue-");
    putRandomLetters(shorter, 6);
    return shorter.fits;
}

// How a file system without hard links says so.
bool noHardLinks(int error) { return error == EMLINK || error == EPERM || error == ENOSYS || error == EOPNOTSUPP; }

// fchmod sets exactly 0600 whatever the umask. The data is synced here, before the callers give
// the file its final name, and they read errno straight after a failure.
bool fillWhole(int fd, FillFile fill, const void* what) {
    return ::fchmod(fd, 0600) == 0 && fill(fd, what) && ::fsync(fd) == 0;
}

// Under the first free name: 0, or the errno (EEXIST when names ran out).
int linkUnnamed(int fd, int folder, EntryNamer namer, const void* context, char (&entry)[NAME_MAX + 1]) {
    char self[40];
    Line line(self, sizeof self);
    line.add("/proc/self/fd/");
    line.number(static_cast<unsigned long>(fd));
    for (int attempt = 1; namer(entry, attempt, context); ++attempt) {
        if (::linkat(AT_FDCWD, self, folder, entry, AT_SYMLINK_FOLLOW) == 0) return 0;
        // Saved because the second linkat overwrites errno; the first error is the one returned.
        const int error = errno;
        if (error == EEXIST) continue;
        // No /proc: the privileged way, else the caller's other way.
        if (::linkat(fd, "", folder, entry, AT_EMPTY_PATH) == 0) return 0;
        if (errno == EEXIST) continue;
        return error;
    }
    return EEXIST;
}

// Whole or absent: written unnamed or temporary, then linked (which never
// replaces) once on disk. 0, or the errno why not.
int keepWholeIn(int folder, EntryNamer namer, const void* context, FillFile fill, const void* what,
                char (&entry)[NAME_MAX + 1]) {
#ifdef O_TMPFILE
    // A file opened with O_TMPFILE has no name and vanishes when closed unlinked, so a failure on
    // this way leaves nothing to remove.
    if (!unnamedKeepsAvoided) {
        int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (!fillWhole(fd, fill, what)) {
                const int error = errno;
                ::close(fd);
                // A failed write ends the attempt; only a failure to open or to link goes on to
                // the named temporary file.
                return error;
            }
            const int error = linkUnnamed(fd, folder, namer, context, entry);
            ::close(fd);
            if (error == 0 || error == EEXIST) {
                // Syncing the folder puts the new name on disk; fsync of the file alone need not
                // do that.
                if (error == 0) ::fsync(folder);
                return error;
            }
        }
    }
#endif
    char temporary[NAME_MAX + 1];
    int fd = -1;
    for (int tries = 0; tries < temporaryNameTries && fd < 0; ++tries) {
        Line line(temporary, sizeof temporary);
        line.add(".hz-keep-");
        putRandomLetters(line, 6);
        fd = ::openat(folder, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a taken name is worth another try.
        if (fd < 0 && errno != EEXIST) return errno;
    }
    if (fd < 0) return EEXIST;
    bool ok = fillWhole(fd, fill, what);
    int error = ok ? 0 : errno;
    // A failing close also counts as not kept, but does not hide an earlier error.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    bool renamed = false;
    if (ok) {
        // Stays EEXIST if the namer runs out of names before a link succeeds.
        error = EEXIST;
        for (int attempt = 1; namer(entry, attempt, context); ++attempt) {
            if (::linkat(folder, temporary, folder, entry, 0) == 0) {
                error = 0;
                break;
            }
            if (errno == EEXIST) continue;
            if (!noHardLinks(errno)) {
                error = errno;
                break;
            }
            // No hard links (the web page's files): renamed to a name that seems free.
            struct stat there {};
            // renameat would replace an existing file, so a name found in use is skipped first.
            if (::fstatat(folder, entry, &there, AT_SYMLINK_NOFOLLOW) == 0) continue;
            // Only ENOENT means the name is free; after another error nothing is renamed and that
            // error is returned.
            renamed = errno == ENOENT && ::renameat(folder, temporary, folder, entry) == 0;
            error = renamed ? 0 : errno;
            break;
        }
    }
    // After a link this removes only the second name of the kept file, after a failure the file
    // itself. After a rename the temporary name is already gone.
    if (!renamed) ::unlinkat(folder, temporary, 0);
    if (error == 0) ::fsync(folder);
    return error;
}

// Made 0700 when missing, opened only when the user's own and closed to
// others; else -1, noted.
int openOwnFolder(int at, const char* name, const char* place, KeepResult& result) {
    // An existing folder is accepted here and judged below.
    if (::mkdirat(at, name, 0700) != 0 && errno != EEXIST) {
        notePassedOver(result, place, errorText(errno));
        return -1;
    }
    // Opened first and examined through its descriptor, so the folder checked is the folder used;
    // O_NOFOLLOW refuses a symbolic link in its place.
    int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        notePassedOver(result, place, errorText(errno));
        return -1;
    }
    struct stat info {};
    const char* why = nullptr;
    if (::fstat(fd, &info) != 0) why = errorText(errno);
    else if (info.st_uid != ::geteuid()) why = "it belongs to another user";
    else if ((info.st_mode & 077) != 0) why = "it is open to group or others";
    if (why) {
        ::close(fd);
        notePassedOver(result, place, why);
        return -1;
    }
    return fd;
}

// mkdtemp: 0700 and a fresh name. Its descriptor, path in `path`; -1 with errno.
int makePrivateFolder(const char* parent, char (&path)[recoveryPathSize]) {
    Line line(path, sizeof path);
    line.add(parent);
    line.add("/hzedit-XXXXXX");
    // A cut template would have lost its closing XXXXXX, which mkdtemp needs.
    if (!line.fits) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (!::mkdtemp(path)) return -1;
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Saved because rmdir may change errno.
        const int error = errno;
        ::rmdir(path);
        errno = error;
    }
    return fd;
}

struct KeptText {
    KeepResult result;
    bool kept = false;
    bool asGb2312 = false;     // kept as GB2312 bytes: `line` holds a code with no character
    uint32_t line = 0;
};

// As Save would write it. Async-signal-safe.
void keepText(const EditorState& editor, KeptText& kept) {
    const ComposedText text = composeText(editor);
    const ComposedFile what{text, editor};
    kept.asGb2312 = !text.asSaved;
    kept.line = text.line;
    kept.kept = writeRecoveryFile(kept.result, writeComposed, &what, editor.fileName);
}

void sayKept(const KeptText& kept) {
    // Room for both texts of the result, and 256 bytes for the words around them.
    char buffer[sizeof kept.result.path + sizeof kept.result.passedOver + 256];
    Line line(buffer, sizeof buffer);
    if (kept.kept) {
        line.add("hzedit: unsaved changes kept in ");
        line.add(kept.result.path);
        if (kept.result.passedOver[0]) {
            line.add(" (not in ");
            line.add(kept.result.passedOver);
            line.put(')');
        }
        if (kept.asGb2312) {
            line.add(", as GB2312 bytes: line ");
            line.number(kept.line);
            line.add(" holds a code that has no character");
        }
    } else {
        line.add("hzedit: unsaved changes could not be kept: ");
        line.add(kept.result.passedOver);
    }
    // The newline replaces the last byte of a cut line.
    size_t length = line.used;
    if (line.fits && length + 1 < sizeof buffer) buffer[length++] = '\n';
    else if (length > 0) buffer[length - 1] = '\n';
    writeAll(STDERR_FILENO, buffer, length);  // nowhere left to say that this failed
}

void keepOnSignal(int) {
    if (!watched || textSafe || !watched->modified) return;
    // Set before the work, so a further signal during the keeping does not start a second one.
    textSafe = 1;
    KeptText kept;
    keepText(*watched, kept);
    sayKept(kept);
}

}  // namespace

// Uses strings and the environment, which a signal handler may not, so it has to run before a
// signal can need R. Without a known state folder R.folder is left empty; a HOME of /home/u gives
// /home/u/.local/state/hz/recovery.
void prepareRecovery(const char* fileName) {
    std::string base;
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    // XDG takes only absolute paths.
    if (state && state[0] == '/') base = state;
    else if (home && home[0] == '/') base = std::string(home) + stateUnderHome;
    copyInto(R.folder, sizeof R.folder, base.empty() ? base : base + recoverySubfolder);
    const char* tmpdir = std::getenv("TMPDIR");
    copyInto(R.spare, sizeof R.spare, tmpdir && *tmpdir ? tmpdir : "");

    std::string name = fileName ? fileName : "";
    if (size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    // A path ending in a slash leaves no name, and the dot names are folders.
    if (name.empty() || name == "." || name == "..") name = "text";
    if (name.size() > nameRoom) {
        size_t cut = nameRoom;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // not inside a UTF-8 character
        // If the first byte cut off continues a character, the cut moves back to that character's
        // start: one in bytes 234 to 236 is dropped whole at 236, leaving 234 bytes.
        name.resize(cut);
    }
    copyInto(R.name, sizeof R.name, name);

    std::time_t now = std::time(nullptr);
    struct tm local {};
    // If the local time cannot be had, names carry UTC.
    R.utcOffset = ::localtime_r(&now, &local) ? local.tm_gmtoff : 0;
}

const char* recoveryFolderPath() { return R.folder; }

// Returns a descriptor the caller closes, or -1 with the reason noted. The state folder may be a
// link or open to others; only hz and recovery below it must pass openOwnFolder.
int openRecoveryFolder(KeepResult& result) {
    if (!*R.folder) {
        notePassedOver(result, "the recovery folder", "neither XDG_STATE_HOME nor HOME names a folder");
        return -1;
    }
    // R.folder ends in "/hz/recovery"; the state folder is what comes before.
    char state[recoveryPathSize];
    const size_t stateLength = std::strlen(R.folder) - (sizeof recoverySubfolder - 1);
    std::memcpy(state, R.folder, stateLength);
    state[stateLength] = '\0';
    makeFolders(state);
    int stateFolder = ::open(state, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (stateFolder < 0) {
        notePassedOver(result, state, errorText(errno));
        return -1;
    }
    char hz[recoveryPathSize];
    // Three more characters take in "/hz": from /s/hz/recovery the state folder is /s and this is
    // /s/hz.
    std::memcpy(hz, R.folder, stateLength + 3);
    hz[stateLength + 3] = '\0';
    int hzFolder = openOwnFolder(stateFolder, "hz", hz, result);
    ::close(stateFolder);
    if (hzFolder < 0) return -1;
    int recovery = openOwnFolder(hzFolder, "recovery", R.folder, result);
    ::close(hzFolder);
    return recovery;
}

// The first attempt has no number and the second ends in -2. The clock is read anew each time, so
// the time in the name may move on between attempts.
bool recoveryEntry(char (&entry)[NAME_MAX + 1], int attempt) {
    if (attempt < 1 || attempt > sameSecondTries) return false;
    Line line(entry, sizeof entry);
    line.add(R.name);
    line.put('-');
    putLocalTime(line);
    if (attempt > 1) {
        line.put('-');
        line.number(static_cast<unsigned long>(attempt));
    }
    return line.fits;
}

// On success `path` names the new file; on failure it is empty and errno says why.
bool writeRescueBeside(char (&path)[recoveryPathSize], const char* target, FillFile fill, const void* what) {
    path[0] = '\0';
    // Split without allocating.
    const char* slash = std::strrchr(target, '/');
    char folderPath[recoveryPathSize];
    // The root slash is kept as the folder: /x gives length 1, a/x also 1, and plain x gives 0,
    // which opens the current folder.
    const size_t folderLength = slash ? (slash == target ? 1 : static_cast<size_t>(slash - target)) : 0;
    if (folderLength >= sizeof folderPath) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(folderPath, target, folderLength);
    folderPath[folderLength] = '\0';
    const char* base = slash ? slash + 1 : target;
    int folder = ::open(slash ? folderPath : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    char entry[NAME_MAX + 1];
    const int error = keepWholeIn(folder, rescueNamer, base, fill, what, entry);
    ::close(folder);
    if (error != 0) {
        errno = error;
        return false;
    }
    // joinPath would put a second slash after the root.
    if (folderLength == 1 && folderPath[0] == '/') {
        Line line(path, sizeof path);
        line.put('/');
        line.add(entry);
    } else {
        joinPath(path, folderPath, entry);
    }
    return true;
}

bool writeRecoveryFile(KeepResult& result, FillFile fill, const void* what, const char* beside) {
    result.path[0] = '\0';
    result.passedOver[0] = '\0';
    // Holds until a later place fails with an error of its own.
    result.error = ENOENT;
    char entry[NAME_MAX + 1];
    int folder = openRecoveryFolder(result);
    if (folder >= 0) {
        const int error = keepWholeIn(folder, recoveryNamer, nullptr, fill, what, entry);
        ::close(folder);
        if (error == 0) {
            joinPath(result.path, R.folder, entry);
            return true;
        }
        notePassedOver(result, R.folder, errorText(error));
        result.error = error;
    }
    // When TMPDIR is /tmp itself, it is tried only once.
    const char* parents[] = {R.spare, std::strcmp(R.spare, lastSpare) == 0 ? "" : lastSpare};
    for (const char* parent : parents) {
        if (!*parent) continue;
        char privateFolder[recoveryPathSize];
        int fd = makePrivateFolder(parent, privateFolder);
        // The error is held in a variable, so the close and rmdir that follow cannot alter it.
        int error = fd < 0 ? errno : keepWholeIn(fd, recoveryNamer, nullptr, fill, what, entry);
        if (fd >= 0) ::close(fd);
        if (fd >= 0 && error == 0) {
            joinPath(result.path, privateFolder, entry);
            return true;
        }
        // rmdir takes only an empty folder, so it cannot remove a file left inside.
        if (fd >= 0) ::rmdir(privateFolder);
        notePassedOver(result, parent, errorText(error));
        result.error = error;
    }
    if (beside && *beside) {
        if (writeRescueBeside(result.path, beside, fill, what)) return true;
        result.error = errno;
        notePassedOver(result, "beside the file", errorText(errno));
    }
    result.path[0] = '\0';
    return false;
}

// For an open file that has no name yet: gives it the first free recovery name in `folder`, and
// returns 0 or the errno.
int nameUnnamedIn(int fd, int folder, char (&entry)[NAME_MAX + 1]) {
    return linkUnnamed(fd, folder, recoveryNamer, nullptr, entry);
}

// A test hook (safe_save_test_hooks.h).
void avoidUnnamedKeepsForTest(bool avoid) { unnamedKeepsAvoided = avoid; }

// The text and the flag are set before the handler is installed, so the first signal already finds
// them. Only the address is held, so `editor` must outlive the watching.
void watchUnsavedText(const EditorState& editor) {
    watched = &editor;
    textSafe = 0;
    catchEndingSignals(keepOnSignal);
}

// Lasts until watchUnsavedText is called again, as nothing else here clears the flag.
void markTextSafe() { textSafe = 1; }

// True also when there was nothing to keep; false only when every place failed.
bool keepUnsavedText(const EditorState& editor) {
    if (textSafe || !editor.modified) return true;
    prepareRecovery(editor.fileName);  // the local time as it is now
    KeptText kept;
    keepText(editor, kept);
    // Set after the attempt, whether it worked or not: a signal during the writing still keeps the
    // text itself, a later one does nothing.
    textSafe = 1;
    sayKept(kept);
    return kept.kept;
}
