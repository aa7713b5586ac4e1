// The headless display: the screen stays in memory, never presented; keyboard
// and mouse are the HZ_KEYS script, read when the display opens. No HZ_KEYS is
// an empty script: the first poll ends the program as a finished script does.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/graphics/graphics_internal.h"
#include "platform/graphics/input_script.h"
#include "platform/graphics/screen_dump.h"
#include "platform/write_all.h"

namespace {

// One instance: it is the machine's one keyboard and mouse when headless.
InputScript script;

void dumpScreen(const std::string& file) {
    const Screen& s = currentScreen();
    std::string err;
    if (!writeScreenDump(file, s.pixels, s.width, s.height, &err))
        std::fprintf(stderr, "hzedit: cannot write the screen dump %s\n", err.c_str());
}

constexpr size_t longestScriptLine = 64 * 1024;
constexpr size_t mostScriptEvents = size_t{1} << 20;  // far beyond any test or session, short of memory trouble

// Bounded whatever the file is: a line past longestScriptLine (a binary file,
// /dev/zero) or more than mostScriptEvents events (no end) is refused.
bool readScript(const char* path, std::vector<ScriptEvent>* events, std::string* err, bool* unreadable) {
    *unreadable = true;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *err = std::strerror(errno);
        return false;
    }
    *unreadable = false;
    std::string line;
    char buffer[65536];
    int lineNumber = 0;
    bool ok = true, ended = false;
    while (ok && !ended) {
        ssize_t got = readSome(fd, buffer, sizeof buffer);
        if (got < 0) {
            *err = std::strerror(errno);
            *unreadable = true;
            ok = false;
            break;
        }
        ended = got == 0;
        size_t at = 0;
        const size_t size = static_cast<size_t>(got);
        while (ok && (at < size || (ended && !line.empty()))) {
            const void* lf = at < size ? std::memchr(buffer + at, '\n', size - at) : nullptr;
            const size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - buffer) : size;
            line.append(buffer + at, end - at);
            at = end + (lf ? 1 : 0);
            if (line.size() > longestScriptLine) {
                *err = "line " + std::to_string(lineNumber + 1) + " is too long";
                ok = false;
            } else if (lf || ended) {
                ok = parseInputScriptLine(line, ++lineNumber, events, err);
                line.clear();
                if (ok && events->size() > mostScriptEvents) {
                    *err = "line " + std::to_string(lineNumber) + ": more than " + std::to_string(mostScriptEvents) +
                           " events";
                    ok = false;
                }
            }
        }
    }
    ::close(fd);
    return ok;
}

// The script never keeps a poll waiting: the wait policy does not apply.
bool openHeadless(Screen& screen, DisplayWait, std::string* reason) {
    script = InputScript{};
    script.width = screen.width;
    script.height = screen.height;
    script.mouseAbsent = mouseAbsent();
    script.dump = dumpScreen;
    const char* path = std::getenv("HZ_KEYS");
    if (!path || !*path) return true;
    std::string err;
    bool unreadable = false;
    if (!readScript(path, &script.events, &err, &unreadable)) {
        *reason = (unreadable ? std::string("cannot read the input script ") + path + ": "
                              : std::string("input script ") + path + ", ") +
                  err;
        return false;
    }
    return true;
}

void closeHeadless() { script = InputScript{}; }

bool headlessKeyWaiting() {
    ScriptAnswer a = scriptKeyWaiting(script);
    if (a == ScriptAnswer::ended) endWithScriptExhausted();
    return a == ScriptAnswer::yes;
}

int headlessReadKey() {
    std::optional<int> key = scriptReadKey(script);
    if (!key) endWithScriptExhausted();
    return *key;
}

void headlessReadMouse(MouseState* state) {
    if (!scriptReadMouse(script, state)) endWithScriptExhausted();
}

void headlessShowPointer(bool) {}

bool headlessTakeCloseRequest() { return false; }

}  // namespace

const Display headlessDisplay = {
    openHeadless, closeHeadless, headlessKeyWaiting, headlessReadKey,
    headlessReadMouse, headlessShowPointer, headlessTakeCloseRequest,
};
