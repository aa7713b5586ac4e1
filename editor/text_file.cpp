#include "editor/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/recovery.h"
#include "platform/write_all.h"

namespace {

constexpr uint8_t carriageReturn = 0x0D;
constexpr uint8_t endOfText = 0x1A;  // Ctrl-Z
constexpr size_t chunkSize = 1 << 16;
// An ordinary file that says it is empty may still give bytes (the kernel's
// own files do); this much of such a file is read, and never more.
constexpr size_t unsizedFileBound = 1 << 20;
constexpr int linkHops = 40;            // symbolic links followed before giving up, as the kernel does
constexpr int temporaryNameTries = 100;  // short names tried before a folder counts as full of them

// What Save writes before the tail: at most the mark, then every LF as CR LF
// and each two-byte code as its (at most three-byte) character.
constexpr size_t composedRoom = utf8ByteOrderMarkSize + encodedRoom(textCapacity);
static_assert(encodedRoom(textCapacity) >= 2 * static_cast<size_t>(textCapacity), "every LF may become CR LF");
uint8_t composed[composedRoom];

bool unnamedFilesAvoided = false;

std::string named(const char* name, const std::string& why) { return std::string(name) + ": " + why; }

// ---- Reading ----

// The whole of an ordinary file, as far as its size says: a file that grows
// while it is read is not followed.
bool readWhole(int fd, off_t size, std::string& bytes) {
    const size_t bound = size > 0 ? static_cast<size_t>(size) : unsizedFileBound;
    bytes.clear();
    bytes.resize(size > 0 ? bound : chunkSize);
    size_t got = 0;
    while (got < bound) {
        if (got == bytes.size()) bytes.resize(std::min(bound, 2 * bytes.size()));
        ssize_t n = ::read(fd, bytes.data() + got, std::min(bytes.size() - got, bound - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return true;
}

// Whether a byte of text (no CR) comes in p[from..end).
bool textByteIn(const uint8_t* p, size_t from, size_t end) {
    for (size_t i = from; i < end; ++i)
        if (p[i] != carriageReturn) return true;
    return false;
}

// Text mode over GB2312 bytes, the first `textBytes` of `p`. Returns where
// the tail begins: right after the last byte taken when the text did not
// fit (`tooLong`), else at the end of the text (its Ctrl-Z, or the end).
size_t takeGb2312(TextBuffer& t, const uint8_t* p, size_t textBytes, bool& tooLong) {
    tooLong = false;
    size_t afterLast = 0;
    bool trailDue = false;  // the byte taken last was a lead byte: this one is its trail
    for (size_t i = 0; i < textBytes; ++i) {
        const uint8_t b = p[i];
        if (b == carriageReturn) continue;
        const size_t count = t.end - textStart;
        // The last place takes no lead byte whose trail byte follows: the
        // character goes whole into the tail.
        if (count == textCapacity ||
            (count + 1 == textCapacity && !trailDue && isLeadByte(b) && textByteIn(p, i + 1, textBytes))) {
            tooLong = true;
            return afterLast;
        }
        t.bytes[t.end++] = b;
        trailDue = !trailDue && isLeadByte(b);
        afterLast = i + 1;
    }
    return textBytes;
}

// The message for a character the editor's reading stops at.
std::string characterRefusal(uint32_t line, uint32_t character) {
    std::string at = "line " + std::to_string(line) + " holds " + characterName(character);
    const char* why = codeOfCharacter(character).kind == CodeKind::code ? ", which would be saved as another character"
                                                                         : ", which GB2312 lacks";
    return at + why + "; set " + encodingVariable + "=GB2312 to edit its bytes";
}

// Text mode over UTF-8: its characters as codes, CRs dropped from what the
// decoder gives. Returns where the tail begins, as takeGb2312 does; false
// with `why` for a text that cannot be edited.
bool takeUtf8(EditorState& editor, const uint8_t* p, size_t textBytes, size_t& tailFrom, std::string& why) {
    TextBuffer& t = editor.text;
    Utf8Decoder decoder;
    decoder.purpose = DecodePurpose::edit;
    size_t at = 0;
    for (;;) {
        const size_t room = textCapacity - (t.end - textStart);
        DecodeStep step = decodeUtf8(decoder, p + at, textBytes - at, t.bytes + t.end, room);
        uint8_t* written = t.bytes + t.end;
        size_t kept = 0;
        for (size_t k = 0; k < step.written; ++k)
            if (written[k] != carriageReturn) written[kept++] = written[k];
        t.end = static_cast<Position>(t.end + kept);
        at += step.read;
        editor.byteOrderMark = decoder.markSkipped;
        switch (step.stop) {
        case DecodeStop::done:
            if (finishDecode(decoder) != DecodeStop::done) {
                why = "Invalid or incomplete multibyte or wide character";
                return false;
            }
            editor.fileTooLong = false;
            tailFrom = textBytes;
            return true;
        case DecodeStop::full:
            if (kept < step.written) continue;  // dropped CRs left room
            editor.fileTooLong = textByteIn(p, at, textBytes);
            tailFrom = editor.fileTooLong ? at : textBytes;
            return true;
        case DecodeStop::invalid:
            why = "Invalid or incomplete multibyte or wide character";
            return false;
        case DecodeStop::unrepresentable:
            why = characterRefusal(decoder.line, decoder.character);
            return false;
        }
    }
}

// ---- Writing ----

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

struct TextToWrite {
    const ComposedText& text;
    const EditorState& editor;
};

bool fillWithText(int fd, const void* what) {
    const auto* w = static_cast<const TextToWrite*>(what);
    return writeComposed(fd, w->text, w->editor);
}

bool copyFile(int fd, const void* what) {
    const int from = *static_cast<const int*>(what);
    char buffer[chunkSize];
    for (;;) {
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!writeAll(fd, buffer, static_cast<size_t>(n))) return false;
    }
}

// A new file's bytes, owner and mode, on the disk before it gets its name.
bool fillNewFile(int fd, const TextToWrite& what, mode_t mode, const struct stat* like) {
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
                    const struct stat* like, const TextToWrite& what, SaveOutcome& outcome) {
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
                const TextToWrite& what, std::string& reason) {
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
bool writeInPlace(const std::string& target, const TextToWrite& what, SaveOutcome& outcome) {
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
    const off_t size = static_cast<off_t>(what.text.size + what.editor.fileTail.size());
#ifdef FALLOC_FL_KEEP_SIZE
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
        outcome.reason = std::strerror(errno);
        ::close(fd);
        return false;
    }
#endif
    bool ok = fillWithText(fd, &what) && ::ftruncate(fd, size) == 0 && ::fsync(fd) == 0;
    error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) outcome.reason = std::strerror(error);
    return ok;
}

bool fillAndSync(int fd, const TextToWrite& what) { return fillWithText(fd, &what) && ::fsync(fd) == 0; }

// The text kept when the save failed: beside the file, under a short name
// there when the long one does not fit, else in the recovery folder or $TMPDIR.
void keepRescue(const TextToWrite& what, const std::string& target, SaveOutcome& outcome) {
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

std::string unwritableReason(const ComposedText& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string code;
    for (int i = 0; i < text.codeBytes; ++i) {
        code += hex[text.code[i] >> 4];
        code += hex[text.code[i] & 15];
    }
    return "line " + std::to_string(text.line) + " holds the code " + code + ", which has no character";
}

}  // namespace

LoadOutcome loadTextFile(EditorState& editor, const char* name, EncodingMode mode) {
    LoadOutcome outcome;
    TextBuffer& t = editor.text;
    editor.fileTooLong = false;
    editor.fileTail.clear();
    editor.fileRead = false;
    TextScan scan;
    auto refuse = [&](const std::string& why) {
        t.end = textStart;
        editor.fileTail.clear();
        outcome.loaded = false;
        outcome.refusal = named(name, why);
        return outcome;
    };
    auto chooseWritingFor = [&](const TextScan& s) {
        const bool noHint = mode == EncodingMode::automatic && !s.highByte;
        editor.encoding = chooseWriting(mode, s, noHint && localeWritesUtf8());
        editor.lineEnds = s.crlf ? LineEnds::crlf : LineEnds::lf;
    };

    // Asked before the file is opened: opening a FIFO waits for a writer,
    // opening a device may act on it.
    struct stat info {};
    if (::stat(name, &info) == 0 && !S_ISREG(info.st_mode)) return refuse("Not a regular file");
    int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        chooseWritingFor(scan);
        return outcome;  // an empty text
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return refuse("Not a regular file");
    }
    std::string raw;
    const bool read = readWhole(fd, info.st_size, raw);
    const int readError = errno;
    ::close(fd);
    // Half a file, saved, would lose the rest.
    if (!read) return refuse(std::strerror(readError));
    editor.fileRead = true;

    const auto* p = reinterpret_cast<const uint8_t*>(raw.data());
    size_t textBytes = raw.size();
    TextEncoding reading = TextEncoding::gb2312;
    if (mode == EncodingMode::gb2312) {
        if (const void* ctrlZ = std::memchr(p, endOfText, raw.size())) textBytes = static_cast<const uint8_t*>(ctrlZ) - p;
    } else {
        scanText(scan, p, raw.size());
        finishScan(scan);
        textBytes = scan.textBytes;
        if (!chooseReading(mode, scan, reading)) return refuse("Invalid or incomplete multibyte or wide character");
    }

    size_t tailFrom = textBytes;
    if (reading == TextEncoding::utf8) {
        std::string why;
        if (!encodingTablesReady(&why)) return refuse(why);
        if (!takeUtf8(editor, p, textBytes, tailFrom, why)) return refuse(why);
    } else {
        tailFrom = takeGb2312(t, p, textBytes, editor.fileTooLong);
    }
    // The tail is the file's own bytes, moved rather than copied: it may be
    // most of a large file.
    editor.fileTail = std::move(raw);
    editor.fileTail.erase(0, tailFrom);
    editor.heldText = t.end > textStart;
    chooseWritingFor(scan);
    // So that a signal's keeping never has to build them.
    if (editor.encoding == TextEncoding::utf8) encodingTablesReady(nullptr);
    return outcome;
}

ComposedText composeText(const EditorState& editor) {
    const TextBuffer& t = editor.text;
    const uint8_t* p = t.bytes + textStart;
    const size_t n = t.end - textStart;
    ComposedText c{composed, 0, true, 0, {0, 0}, 0};
    if (editor.encoding == TextEncoding::utf8) {
        size_t w = 0;
        if (editor.byteOrderMark) {
            std::memcpy(composed, utf8ByteOrderMark, utf8ByteOrderMarkSize);
            w = utf8ByteOrderMarkSize;
        }
        Utf8Encoder encoder;
        encoder.lineEnds = editor.lineEnds;
        EncodeStep step = encodeUtf8(encoder, p, n, composed + w, composedRoom - w);
        EncodeStop stop = step.stop == EncodeStop::done ? finishEncode(encoder) : step.stop;
        if (stop == EncodeStop::done) {
            c.size = w + step.written;
            return c;
        }
        c.asSaved = false;
        c.line = encoder.line;
        const size_t at = static_cast<size_t>(encoder.taken);
        c.codeBytes = at + 1 < n ? 2 : 1;
        c.code[0] = p[at];
        if (c.codeBytes == 2) c.code[1] = p[at + 1];
    }
    // GB2312 bytes as they are, each LF as CR LF where the file has them
    // (always, in GB2312: that is text mode).
    const bool crlf = editor.encoding == TextEncoding::gb2312 || editor.lineEnds == LineEnds::crlf;
    size_t w = 0;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == lineFeed && crlf) composed[w++] = carriageReturn;
        composed[w++] = p[i];
    }
    c.size = w;
    return c;
}

bool writeComposed(int fd, const ComposedText& text, const EditorState& editor) {
    return writeAll(fd, text.bytes, text.size) && writeAll(fd, editor.fileTail.data(), editor.fileTail.size());
}

SaveOutcome saveTextFile(const EditorState& editor, const char* name) {
    SaveOutcome outcome;
    if (editor.text.end <= textStart && !(editor.fileRead && editor.heldText)) {
        outcome.saved = true;
        return outcome;
    }
    prepareRecovery(name);
    const ComposedText text = composeText(editor);
    const TextToWrite what{text, editor};
    std::string target;
    auto fail = [&](const std::string& why) {
        outcome.reason = why;
        keepRescue(what, target, outcome);
        return outcome;
    };
    if (!resolveLinks(name, target)) return fail(std::strerror(errno));
    // The file stays as it was; the text goes whole, byte for byte, into the rescue.
    if (!text.asSaved) return fail(unwritableReason(text));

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
            return outcome;
        }
    }
    const mode_t mode = exists ? old.st_mode & 07777 : modeForNewFile();
    const struct stat* like = exists ? &old : nullptr;
    const std::string folder = directoryOf(target);
    Placed placed = placeUnnamed(target, folder, exists, mode, like, what, outcome);
    if (placed == Placed::failed && !outcome.rescueName.empty()) return outcome;
    std::string reason = outcome.reason;
    if (placed == Placed::notUnnamed)
        placed = placeNamed(target, folder, mode, like, what, reason) ? Placed::done : Placed::failed;
    if (placed == Placed::failed) return fail(reason);
    syncFolder(folder);
    outcome.saved = true;
    return outcome;
}

void avoidUnnamedFilesForTest(bool avoid) { unnamedFilesAvoided = avoid; }
