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

#include "editor/text_file.h"
#include "platform/ending_signals.h"
#include "platform/write_all.h"

namespace {

constexpr char recoverySubfolder[] = "/hz/recovery";
constexpr char stateUnderHome[] = "/.local/state";
constexpr char spareWithoutTmpdir[] = "/tmp";
constexpr int sameSecondTries = 99;  // names "-2" to "-99" after a taken one
// What the name gets after NAME: "-YYYYMMDD-HHMMSS", and "-99" at most.
constexpr size_t timeSuffixSize = sizeof "-YYYYMMDD-HHMMSS-99" - 1;
constexpr size_t nameRoom = NAME_MAX - timeSuffixSize;
static_assert(nameRoom >= 200, "a long file name keeps most of itself in its recovery file's name");

// Worked out before it is needed, so that a signal's keeping only reads it.
struct RecoveryPlace {
    char folder[recoveryPathSize];  // $XDG_STATE_HOME/hz/recovery, or under ~/.local/state; empty: none known
    char spare[recoveryPathSize];   // $TMPDIR, else /tmp
    char name[nameRoom + 1];        // the file's own name, cut on a character to leave room for the time
    long utcOffset;                 // seconds east of UTC, as the local time was when prepared
};

RecoveryPlace R;
const EditorState* watched = nullptr;   // the text the signals keep
volatile sig_atomic_t textSafe = 0;     // it needs no keeping: saved, or kept already

// A line built in a fixed buffer, as a signal handler may: what does not fit
// is dropped, and `fits` says so.
struct Line {
    char* text;
    size_t room;
    size_t used = 0;
    bool fits = true;

    Line(char* buffer, size_t size) : text(buffer), room(size) { text[0] = '\0'; }
    void put(char c) {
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

// YYYYMMDD-HHMMSS of the local time, from the clock and the prepared offset
// (no time zone is read: that is not for a signal handler).
void putLocalTime(Line& line) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t t = static_cast<int64_t>(now.tv_sec) + R.utcOffset;
    int64_t days = t / 86400, seconds = t % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    // The civil date of a day count from 1970-01-01, in eras of 400 years.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t m = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * m + 2) / 5 + 1;
    const int64_t month = m < 10 ? m + 3 : m - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    line.number(static_cast<unsigned long>(year), 4);
    line.number(static_cast<unsigned long>(month), 2);
    line.number(static_cast<unsigned long>(day), 2);
    line.put('-');
    line.number(static_cast<unsigned long>(seconds / 3600), 2);
    line.number(static_cast<unsigned long>(seconds / 60 % 60), 2);
    line.number(static_cast<unsigned long>(seconds % 60), 2);
}

// Every folder of `path`, made 0700 where missing.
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

// Where a text was kept, or why not.
struct KeptText {
    bool kept = false;
    char path[recoveryPathSize] = {};
    int error = 0;             // errno, when not kept
    bool asGb2312 = false;     // kept as GB2312 bytes: `line` holds a code with no character
    uint32_t line = 0;
};

// The editor's text, as Save would write it, into a new recovery file.
// Async-signal-safe.
void keepText(const EditorState& editor, KeptText& kept) {
    const ComposedText text = composeText(editor);
    const ComposedFile what{text, editor};
    kept.asGb2312 = !text.asSaved;
    kept.line = text.line;
    kept.kept = writeRecoveryFile(kept.path, writeComposed, &what, &kept.error);
}

// The message error numbers give, without the locale (which a signal
// handler must not touch).
const char* errorText(int error) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    if (const char* text = ::strerrordesc_np(error)) return text;
#endif
    (void)error;
    return "the system gave an error";
}

// One line on standard error saying where the text was kept, or why not.
void sayKept(const KeptText& kept) {
    char buffer[recoveryPathSize + 256];
    Line line(buffer, sizeof buffer);
    if (kept.kept) {
        line.add("hzedit: unsaved changes kept in ");
        line.add(kept.path);
        if (kept.asGb2312) {
            line.add(", as GB2312 bytes: line ");
            line.number(kept.line);
            line.add(" holds a code that has no character");
        }
    } else {
        line.add("hzedit: unsaved changes could not be kept: ");
        line.add(errorText(kept.error));
    }
    line.put('\n');
    if (!line.fits) buffer[line.used - 1] = '\n';
    writeAll(STDERR_FILENO, buffer, line.used);  // nowhere left to say that this failed
}

void keepOnSignal(int) {
    if (!watched || textSafe || !watched->modified) return;
    textSafe = 1;
    KeptText kept;
    keepText(*watched, kept);
    sayKept(kept);
}

}  // namespace

void prepareRecovery(const char* fileName) {
    std::string base;
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    // The XDG base folder rules take only absolute paths.
    if (state && state[0] == '/') base = state;
    else if (home && home[0] == '/') base = std::string(home) + stateUnderHome;
    copyInto(R.folder, sizeof R.folder, base.empty() ? base : base + recoverySubfolder);
    const char* tmpdir = std::getenv("TMPDIR");
    copyInto(R.spare, sizeof R.spare, tmpdir && *tmpdir ? tmpdir : spareWithoutTmpdir);

    std::string name = fileName ? fileName : "";
    if (size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (name.empty() || name == "." || name == "..") name = "text";
    if (name.size() > nameRoom) {
        size_t cut = nameRoom;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // not inside a UTF-8 character
        name.resize(cut);
    }
    copyInto(R.name, sizeof R.name, name);

    std::time_t now = std::time(nullptr);
    struct tm local {};
    R.utcOffset = ::localtime_r(&now, &local) ? local.tm_gmtoff : 0;
}

const char* makeRecoveryFolder() {
    if (*R.folder) makeFolders(R.folder);
    return R.folder;
}

bool recoveryName(char (&path)[recoveryPathSize], const char* folder, int attempt) {
    if (attempt < 1 || attempt > sameSecondTries) return false;
    Line line(path, sizeof path);
    line.add(folder);
    line.put('/');
    line.add(R.name);
    line.put('-');
    putLocalTime(line);
    if (attempt > 1) {
        line.put('-');
        line.number(static_cast<unsigned long>(attempt));
    }
    return line.fits;
}

bool writeRecoveryFile(char (&path)[recoveryPathSize], FillFile fill, const void* what, int* error) {
    const char* places[] = {makeRecoveryFolder(), R.spare};
    int lastError = ENOENT;
    for (const char* place : places) {
        if (!*place) continue;
        for (int k = 1; k <= sameSecondTries; ++k) {
            if (!recoveryName(path, place, k)) {
                lastError = ENAMETOOLONG;
                break;
            }
            int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd < 0) {
                lastError = errno;
                break;
            }
            bool ok = ::fchmod(fd, 0600) == 0 && fill(fd, what) && ::fsync(fd) == 0;
            int failed = errno;
            if (::close(fd) != 0 && ok) {
                ok = false;
                failed = errno;
            }
            if (ok) return true;
            ::unlink(path);
            lastError = failed;
            break;
        }
    }
    path[0] = '\0';
    if (error) *error = lastError;
    return false;
}

void watchUnsavedText(const EditorState& editor) {
    watched = &editor;
    textSafe = 0;
    catchEndingSignals(keepOnSignal);
}

void markTextSafe() { textSafe = 1; }

bool keepUnsavedText(const EditorState& editor) {
    if (textSafe || !editor.modified) return true;
    prepareRecovery(editor.fileName);  // the local time as it is now
    KeptText kept;
    keepText(editor, kept);
    textSafe = 1;
    sayKept(kept);
    return kept.kept;
}
