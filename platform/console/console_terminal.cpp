// The text console on a POSIX terminal or on pipes. One record, `terminal`,
// holds the terminal as found, its mode now, the output buffer and the input
// queue. enterTerminal runs at the first mode change, leaveTerminal once at
// exit or on a fatal signal. Modes change lazily (key reads: single keys; line
// reads: line mode), so a program that never reads leaves the terminal alone.
// Errors: unwritable output is dropped (no one is left to tell); a failed read
// is the end of input.
#include "platform/console/console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/console/console_terminal.h"
#include "platform/console/cp437.h"
#include "platform/write_all.h"

static constexpr size_t outputCapacity = 8192;
static constexpr size_t rawCapacity = 256;     // undecoded bytes; more than any sequence
static constexpr size_t queueCapacity = 512;   // decoded events waiting to be taken
static constexpr int escapeWaitMs = 40;        // how long the rest of a sequence may take
static constexpr size_t lineReadSize = 4096;   // a terminal's longest line

// Button-event tracking (1002) also reports moves with a button held, so a
// drag moves the driver's position and a click counts where it was let go.
static const char mouseOnSequence[] = "\x1b[?1002h\x1b[?1006h";
static const char mouseOffSequence[] = "\x1b[?1006l\x1b[?1002l";

enum class TerminalMode { asFound, keys, line };

struct QueuedEvent {
    bool isMouse;        // a mouse report, else a key byte
    uint8_t key;         // the key byte
    MouseReport report;  // the mouse report
};

struct Terminal {
    bool probed;                  // isTty and utf8 have been found out
    bool isTty;                   // standard input is a terminal
    bool utf8;                    // output bytes 128..255 are shown as UTF-8
    bool entered;                 // original saved, handlers installed
    struct termios original;      // the terminal as it was found
    TerminalMode mode;            // the mode set now
    volatile sig_atomic_t mouseOn;  // mouse reporting switched on
    bool exitHookSet;             // atexit registered
    char out[outputCapacity];     // output not yet written
    size_t outSize;
    bool outFailed;               // a write failed; later output is dropped
    uint8_t raw[rawCapacity];     // input bytes not yet decoded
    size_t rawSize;
    QueuedEvent queue[queueCapacity];  // decoded input, oldest first
    size_t queueSize;
    bool inputEnded;              // end of file or a read error on standard input
};

// One instance: a program has one standard input and output, and the signal
// handler that gives the terminal back must reach it.
static Terminal terminal;

static const int fatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

static void writeOut(const char* bytes, size_t size) {
    if (!writeAll(STDOUT_FILENO, bytes, size)) terminal.outFailed = true;
}

void consoleFlush() {
    if (terminal.outSize > 0 && !terminal.outFailed) writeOut(terminal.out, terminal.outSize);
    terminal.outSize = 0;
}

static void leaveTerminal() {
    consoleFlush();
    if (terminal.mouseOn) {
        writeOut(mouseOffSequence, sizeof mouseOffSequence - 1);
        terminal.mouseOn = 0;
    }
    if (terminal.entered && terminal.mode != TerminalMode::asFound) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &terminal.original);
        terminal.mode = TerminalMode::asFound;
    }
}

// Only async-signal-safe calls: the terminal back as it was, then the signal
// again with its default action, so the program ends as the signal says.
static void onFatalSignal(int signal) {
    if (terminal.mouseOn) {
        ssize_t ignored = ::write(STDOUT_FILENO, mouseOffSequence, sizeof mouseOffSequence - 1);
        (void)ignored;
    }
    if (terminal.mode != TerminalMode::asFound) ::tcsetattr(STDIN_FILENO, TCSANOW, &terminal.original);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
}

static void probe() {
    if (terminal.probed) return;
    terminal.probed = true;
    terminal.isTty = ::isatty(STDIN_FILENO) == 1;
    terminal.utf8 = consoleWantsUtf8();
    if (!terminal.exitHookSet) {
        terminal.exitHookSet = true;
        std::atexit(leaveTerminal);  // also flushes output on a normal end
    }
}

static bool enterTerminal() {
    probe();
    if (terminal.entered) return true;
    if (!terminal.isTty || ::tcgetattr(STDIN_FILENO, &terminal.original) != 0) return false;
    terminal.entered = true;
    for (int s : fatalSignals) {
        struct sigaction action {};
        action.sa_handler = onFatalSignal;
        sigemptyset(&action.sa_mask);
        for (int t : fatalSignals) sigaddset(&action.sa_mask, t);
        ::sigaction(s, &action, nullptr);
    }
    return true;
}

static void setMode(TerminalMode mode) {
    if (terminal.mode == mode || !enterTerminal()) return;
    struct termios t = terminal.original;
    // Ctrl-Z is a key: a suspension would leave the terminal raw for the shell.
    t.c_cc[VSUSP] = _POSIX_VDISABLE;
    if (mode == TerminalMode::keys) {
        // Return stays CR (13); Ctrl-C still interrupts, and the handler
        // gives the terminal back.
        t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
        t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
    } else {
        t.c_lflag |= ICANON | ECHO | ECHOE | ECHOK;
        t.c_iflag |= ICRNL;
        t.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR);
    }
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0) terminal.mode = mode;
}

// --- output -------------------------------------------------------------

static void appendOut(const char* bytes, size_t size) {
    while (size > 0) {
        if (terminal.outSize == outputCapacity) consoleFlush();
        size_t part = outputCapacity - terminal.outSize;
        if (part > size) part = size;
        std::memcpy(terminal.out + terminal.outSize, bytes, part);
        terminal.outSize += part;
        bytes += part;
        size -= part;
    }
}

void consoleWrite(const char* bytes, size_t size) {
    probe();
    if (!terminal.utf8) {
        appendOut(bytes, size);
        return;
    }
    for (size_t i = 0; i < size; ++i) {
        auto b = static_cast<uint8_t>(bytes[i]);
        if (b < 128) appendOut(bytes + i, 1);
        else {
            const char* text = cp437ToUtf8(b);
            appendOut(text, std::strlen(text));
        }
    }
}

void consolePrint(const char* format, ...) {
    char local[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(local, sizeof local, format, args);
    va_end(args);
    if (n >= 0 && static_cast<size_t>(n) < sizeof local) {
        consoleWrite(local, static_cast<size_t>(n));
    } else if (n > 0) {
        std::vector<char> text(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        consoleWrite(text.data(), static_cast<size_t>(n));
    }
    va_end(again);
}

void consoleClear() {
    static const char clear[] = "\x1b[H\x1b[2J";
    probe();
    appendOut(clear, sizeof clear - 1);
}

void consoleGoto(int column, int line) {
    char text[32];
    int n = std::snprintf(text, sizeof text, "\x1b[%d;%dH", line, column);
    probe();
    appendOut(text, static_cast<size_t>(n));
}

// --- input --------------------------------------------------------------

bool terminalIsTty() {
    probe();
    return terminal.isTty;
}

bool terminalInputEnded() { return terminal.inputEnded && terminal.rawSize == 0; }

static bool readAvailable(int waitMs) {
    if (terminal.inputEnded || terminal.rawSize == rawCapacity) return false;
    struct pollfd p {STDIN_FILENO, POLLIN, 0};
    int ready = ::poll(&p, 1, waitMs);
    if (ready < 0 && errno == EINTR) return false;
    if (ready == 0) return false;
    if (ready < 0) {
        terminal.inputEnded = true;
        return false;
    }
    ssize_t n = ::read(STDIN_FILENO, terminal.raw + terminal.rawSize, rawCapacity - terminal.rawSize);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    if (n <= 0) {
        terminal.inputEnded = true;
        return false;
    }
    terminal.rawSize += static_cast<size_t>(n);
    return true;
}

static void queueKey(uint8_t key) {
    terminal.queue[terminal.queueSize++] = QueuedEvent{false, key, MouseReport{}};
}

static void dropRaw(size_t count) {
    std::memmove(terminal.raw, terminal.raw + count, terminal.rawSize - count);
    terminal.rawSize -= count;
}

// Turns the raw bytes into queued events while the queue has room for the
// largest event (an extended key, two bytes).
static void decodeRaw() {
    while (terminal.rawSize > 0 && terminal.queueSize + 2 <= queueCapacity) {
        if (!terminal.isTty) {
            queueKey(terminal.raw[0]);
            dropRaw(1);
            continue;
        }
        TerminalEvent event;
        size_t taken = decodeTerminalInput(terminal.raw, terminal.rawSize, !terminal.inputEnded, event);
        if (taken == 0) {
            // The start of a sequence: give its rest a moment, else it was Esc.
            if (readAvailable(escapeWaitMs)) continue;
            taken = decodeTerminalInput(terminal.raw, terminal.rawSize, false, event);
        }
        dropRaw(taken);
        switch (event.kind) {
        case TerminalEvent::key: queueKey(event.code); break;
        case TerminalEvent::extendedKey:
            queueKey(0);
            queueKey(event.code);
            break;
        case TerminalEvent::mouse:
            if (terminal.mouseOn) terminal.queue[terminal.queueSize++] = QueuedEvent{true, 0, event.report};
            break;
        case TerminalEvent::nothing: break;
        }
    }
}

static bool takeFirst(bool mouse, QueuedEvent& taken) {
    for (size_t i = 0; i < terminal.queueSize; ++i) {
        if (terminal.queue[i].isMouse != mouse) continue;
        taken = terminal.queue[i];
        std::memmove(terminal.queue + i, terminal.queue + i + 1, (terminal.queueSize - i - 1) * sizeof(QueuedEvent));
        --terminal.queueSize;
        return true;
    }
    return false;
}

void terminalPump(int waitMs) {
    probe();
    setMode(TerminalMode::keys);
    consoleFlush();
    // A full queue keeps its keys; of mouse reports only the newest matter.
    while (terminal.queueSize + 2 > queueCapacity) {
        QueuedEvent dropped;
        if (!takeFirst(true, dropped)) return;
    }
    readAvailable(waitMs);
    decodeRaw();
}

InputHead terminalHead() {
    if (terminal.queueSize == 0) return InputHead::empty;
    return terminal.queue[0].isMouse ? InputHead::mouse : InputHead::key;
}

bool terminalTakeKey(uint8_t& key) {
    QueuedEvent e;
    if (!takeFirst(false, e)) return false;
    key = e.key;
    return true;
}

bool terminalTakeMouse(MouseReport& report) {
    QueuedEvent e;
    if (!takeFirst(true, e)) return false;
    report = e.report;
    return true;
}

void terminalMouseReporting(bool on) {
    probe();
    if (!terminal.isTty || static_cast<bool>(terminal.mouseOn) == on) return;
    if (on && !enterTerminal()) return;
    if (on) appendOut(mouseOnSequence, sizeof mouseOnSequence - 1);
    else appendOut(mouseOffSequence, sizeof mouseOffSequence - 1);
    consoleFlush();
    terminal.mouseOn = on;
    if (!on) {
        // Reports that came after the pointer went away belong to nobody.
        for (QueuedEvent e; takeFirst(true, e);) {}
    }
}

// Bytes past `capacity` - 1 are dropped.
static void keepLineBytes(char* buffer, size_t capacity, size_t& used, const char* bytes, size_t size) {
    for (size_t i = 0; i < size && used + 1 < capacity; ++i) buffer[used++] = bytes[i];
}

// A line from a terminal: keys typed ahead while it sent single keys come
// first (shown, as the terminal would have echoed them), then the terminal's
// own line editing.
static bool readTerminalLine(char* buffer, size_t size, size_t& used) {
    bool any = false;
    for (uint8_t key; terminalHead() == InputHead::key && terminalTakeKey(key);) {
        if (key == 0) {
            terminalTakeKey(key);  // an extended key's scan code: no place in a line
            continue;
        }
        if (key == '\r' || key == '\n') {
            appendOut("\r\n", 2);
            consoleFlush();
            return true;
        }
        if (key < ' ') continue;
        char c = static_cast<char>(key);
        appendOut(&c, 1);
        keepLineBytes(buffer, size, used, &c, 1);
        any = true;
    }
    setMode(TerminalMode::line);
    consoleFlush();
    // Raw bytes not decoded yet were typed before the line; they are not
    // keys of the line editing, and a sequence among them means nothing here.
    terminal.rawSize = 0;
    static char chunk[lineReadSize];
    for (;;) {
        if (terminal.inputEnded) return any;
        ssize_t n = readSome(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            // The end-of-file key on an empty line: what follows starts on
            // a line of its own.
            terminal.inputEnded = true;
            appendOut("\r\n", 2);
            consoleFlush();
            return any;
        }
        auto got = static_cast<size_t>(n);
        const char* end = static_cast<const char*>(std::memchr(chunk, '\n', got));
        keepLineBytes(buffer, size, used, chunk, end ? static_cast<size_t>(end - chunk) : got);
        // A canonical read gives one line at most; one without an LF was ended
        // by the end-of-file key and counts as the whole line.
        return true;
    }
}

// A line from a pipe or a file: bytes up to LF, through the same queue as the
// keys, so that keys and lines come in the order they stand.
static bool readPipeLine(char* buffer, size_t size, size_t& used) {
    bool any = false;
    for (;;) {
        uint8_t key;
        if (terminalTakeKey(key)) {
            any = true;
            if (key == '\n') return true;
            char c = static_cast<char>(key);
            keepLineBytes(buffer, size, used, &c, 1);
            continue;
        }
        if (terminalInputEnded()) return any;
        readAvailable(-1);
        decodeRaw();
    }
}

bool consoleReadLine(char* buffer, size_t size) {
    probe();
    consoleFlush();
    if (size == 0) return false;
    size_t used = 0;
    bool got = terminal.isTty ? readTerminalLine(buffer, size, used) : readPipeLine(buffer, size, used);
    if (used > 0 && buffer[used - 1] == '\r') --used;
    buffer[used] = '\0';
    return got;
}
