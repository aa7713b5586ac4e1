// The headless display: the screen stays in memory and is never presented;
// the keyboard and the mouse are the input script named by HZ_KEYS (read
// whole when the display opens). No HZ_KEYS is an empty script: the first
// poll for input ends the program as a finished script does.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

bool readWholeFile(const char* path, std::string* text, std::string* err) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *err = std::strerror(errno);
        return false;
    }
    char buffer[65536];
    for (;;) {
        ssize_t got = readSome(fd, buffer, sizeof buffer);
        if (got < 0) {
            *err = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        text->append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return true;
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
    std::string text, err;
    if (!readWholeFile(path, &text, &err)) {
        *reason = std::string("cannot read the input script ") + path + ": " + err;
        return false;
    }
    if (!parseInputScript(text, &script.events, &err)) {
        *reason = std::string("input script ") + path + ", " + err;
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
