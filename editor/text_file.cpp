#include "editor/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/editor_state.h"
#include "platform/write_all.h"

namespace {

constexpr uint8_t carriageReturn = 0x0D;
constexpr uint8_t endOfText = 0x1A;  // Ctrl-Z
constexpr size_t chunkSize = 1 << 16;

// The text with each LF as CR LF, then the kept tail, in large pieces.
bool writeText(const EditorState& editor, int fd) {
    const TextBuffer& t = editor.text;
    uint8_t out[chunkSize];
    size_t used = 0;
    for (Position p = textStart; p < t.end; ++p) {
        if (used + 2 > sizeof out) {
            if (!writeAll(fd, out, used)) return false;
            used = 0;
        }
        if (t.bytes[p] == lineFeed) out[used++] = carriageReturn;
        out[used++] = t.bytes[p];
    }
    if (!writeAll(fd, out, used)) return false;
    return writeAll(fd, editor.fileTail.data(), editor.fileTail.size());
}

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new file from the mkstemp pattern `pattern` holding the text, with mode
// `mode` and, where allowed, the owner of `like`; its name comes back in
// `pattern`. False with errno set on failure, leaving no file behind.
bool writeNewFile(const EditorState& editor, std::string& pattern, mode_t mode, const struct stat* like = nullptr) {
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    if (like) {
        // Only a privileged user can give the file away; anyone else keeps it.
        int given = ::fchown(fd, like->st_uid, like->st_gid);
        (void)given;
    }
    bool ok = writeText(editor, fd) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(pattern.c_str());
        errno = saved;
    }
    return ok;
}

mode_t modeForNewFile() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void keepRescue(const EditorState& editor, const std::string& target, SaveOutcome& outcome) {
    std::string base = baseOf(target);
    if (base.empty()) base = "text";
    std::string beside = target + ".rescue-XXXXXX";
    if (writeNewFile(editor, beside, 0600)) {
        outcome.rescueName = beside;
        return;
    }
    const char* folder = std::getenv("TMPDIR");
    if (!folder || !*folder) folder = "/tmp";
    std::string inTemp = std::string(folder) + "/" + base + ".rescue-XXXXXX";
    if (writeNewFile(editor, inTemp, 0600)) {
        outcome.rescueName = inTemp;
        return;
    }
    outcome.rescueReason = std::strerror(errno);
}

}  // namespace

void loadTextFile(EditorState& editor, const char* name) {
    TextBuffer& t = editor.text;
    editor.fileTooLong = false;
    editor.fileTail.clear();
    int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // Once the buffer is full, the raw bytes that follow are collected: if
    // another byte of text comes, they are the tail to keep; if only CRs and
    // then the end or a Ctrl-Z come, the text was not cut and they go.
    std::string& tail = editor.fileTail;
    uint8_t in[chunkSize];
    bool ended = false;
    while (!ended) {
        ssize_t got = ::read(fd, in, sizeof in);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (editor.fileTooLong) {
            tail.append(reinterpret_cast<const char*>(in), static_cast<size_t>(got));
            continue;
        }
        for (ssize_t i = 0; i < got; ++i) {
            uint8_t b = in[i];
            bool full = t.end - textStart >= textCapacity;
            if (full && b != endOfText) tail.push_back(static_cast<char>(b));
            if (b == carriageReturn) continue;
            if (b == endOfText) {
                ended = true;
                break;
            }
            if (full) {
                editor.fileTooLong = true;
                tail.append(reinterpret_cast<const char*>(in) + i + 1, static_cast<size_t>(got - i - 1));
                break;
            }
            t.bytes[t.end++] = b;
        }
    }
    if (!editor.fileTooLong) tail.clear();
    ::close(fd);
}

SaveOutcome saveTextFile(const EditorState& editor, const char* name) {
    SaveOutcome outcome;
    if (editor.text.end <= textStart) {
        outcome.saved = true;
        return outcome;
    }
    // Save through a symbolic link into the file it names, not over the link.
    std::string target = name;
    char resolved[PATH_MAX];
    struct stat link {};
    if (::lstat(name, &link) == 0 && S_ISLNK(link.st_mode) && ::realpath(name, resolved)) target = resolved;

    mode_t mode = modeForNewFile();
    struct stat old {};
    bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing) {
        mode = old.st_mode & 07777;
        // The new file replaces the old one by a rename, which the old file's
        // own permissions would not stop: ask them first.
        if (::access(target.c_str(), W_OK) != 0) {
            outcome.reason = std::strerror(errno);
            keepRescue(editor, target, outcome);
            return outcome;
        }
    }
    std::string temporary = directoryOf(target) + "/." + baseOf(target) + ".save-XXXXXX";
    if (!writeNewFile(editor, temporary, mode, replacing ? &old : nullptr)) {
        outcome.reason = std::strerror(errno);
        keepRescue(editor, target, outcome);
        return outcome;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        outcome.reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        keepRescue(editor, target, outcome);
        return outcome;
    }
    outcome.saved = true;
    return outcome;
}
