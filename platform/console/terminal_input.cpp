#include "platform/console/terminal_input.h"

#include "platform/keyboard.h"

static constexpr uint8_t esc = keyEsc;        // the Esc key, and the start of every sequence
static constexpr uint8_t asciiDel = 0x7F;     // what most terminals send for Backspace
static constexpr size_t longestSequence = 64; // past this an unfinished sequence is noise

// The final byte of a CSI or SS3 sequence without a number ("\x1b[A", "\x1bOP").
struct LetterKey {
    char final;
    uint8_t scan;
};
static constexpr LetterKey letterKeys[] = {
    {'A', scanUp},   {'B', scanDown}, {'C', scanRight}, {'D', scanLeft},
    {'H', scanHome}, {'F', scanEnd},  {'P', scanF1},    {'Q', scanF2},
    {'R', scanF3},   {'S', scanF4},
};

// The number of a CSI sequence ending in "~" ("\x1b[5~"); 1, 4, 7 and 8 are
// the Home and End of the VT220 and rxvt families.
struct TildeKey {
    int number;
    uint8_t scan;
};
static constexpr TildeKey tildeKeys[] = {
    {1, scanHome},  {2, scanIns},   {3, scanDel},   {4, scanEnd},   {5, scanPgUp},
    {6, scanPgDn},  {7, scanHome},  {8, scanEnd},   {11, scanF1},   {12, scanF2},
    {13, scanF3},   {14, scanF4},   {15, scanF5},   {17, scanF6},   {18, scanF7},
    {19, scanF8},   {20, scanF9},   {21, scanF10},
};

static size_t giveKey(TerminalEvent& event, uint8_t code, size_t taken) {
    event.kind = TerminalEvent::key;
    event.code = code;
    return taken;
}

static size_t giveExtended(TerminalEvent& event, uint8_t scan, size_t taken) {
    event.kind = TerminalEvent::extendedKey;
    event.code = scan;
    return taken;
}

// An unfinished sequence: wait for the rest, or take the ESC as the Esc key.
static size_t unfinished(TerminalEvent& event, bool moreMayFollow) {
    if (moreMayFollow) return 0;
    return giveKey(event, esc, 1);
}

static uint8_t letterScan(char final) {
    for (const auto& k : letterKeys)
        if (k.final == final) return k.scan;
    return 0;
}

// The first number of a parameter string, 1 when it has none (as for "\x1b[~").
static int firstNumber(const uint8_t* params, size_t size) {
    int value = 0;
    bool any = false;
    for (size_t i = 0; i < size && params[i] >= '0' && params[i] <= '9'; ++i) {
        if (value < 10000) value = value * 10 + (params[i] - '0');
        any = true;
    }
    return any ? value : 1;
}

static size_t decodeX10Mouse(const uint8_t* bytes, size_t size, bool moreMayFollow, TerminalEvent& event) {
    // ESC [ M, then button + 32, column + 32, line + 32 as raw bytes.
    if (size < 6) return unfinished(event, moreMayFollow);
    int code = bytes[3] - 32;
    MouseReport& r = event.report;
    r.button = code & 3;
    r.wheel = (code & 64) != 0;
    r.pressed = r.button != 3;
    r.column = bytes[4] - 32;
    r.line = bytes[5] - 32;
    event.kind = r.column >= 1 && r.line >= 1 ? TerminalEvent::mouse : TerminalEvent::nothing;
    return 6;
}

static size_t decodeCsi(const uint8_t* bytes, size_t size, bool moreMayFollow, TerminalEvent& event) {
    if (size < 3) return unfinished(event, moreMayFollow);
    if (bytes[2] == '[') {
        // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
        if (size < 4) return unfinished(event, moreMayFollow);
        if (bytes[3] >= 'A' && bytes[3] <= 'E')
            return giveExtended(event, static_cast<uint8_t>(scanF1 + (bytes[3] - 'A')), 4);
        event.kind = TerminalEvent::nothing;
        return 4;
    }
    if (bytes[2] == 'M') return decodeX10Mouse(bytes, size, moreMayFollow, event);

    size_t i = 2;
    while (i < size && bytes[i] >= 0x30 && bytes[i] <= 0x3F) ++i;  // parameters
    size_t paramsEnd = i;
    while (i < size && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;  // intermediates
    if (i >= size) {
        if (i >= longestSequence) {
            event.kind = TerminalEvent::nothing;
            return i;
        }
        return unfinished(event, moreMayFollow);
    }
    uint8_t final = bytes[i];
    if (final < 0x40 || final > 0x7E) {
        // Not a sequence after all: drop what was taken for one.
        event.kind = TerminalEvent::nothing;
        return i;
    }
    size_t taken = i + 1;
    const uint8_t* params = bytes + 2;
    size_t paramsSize = paramsEnd - 2;

    event.kind = TerminalEvent::nothing;
    if (paramsSize > 0 && params[0] == '<') {
        if ((final == 'M' || final == 'm') &&
            parseSgrMouse(reinterpret_cast<const char*>(params + 1), paramsSize - 1, static_cast<char>(final),
                          event.report))
            event.kind = TerminalEvent::mouse;
        return taken;
    }
    if (final == '~') {
        int number = firstNumber(params, paramsSize);
        for (const auto& k : tildeKeys)
            if (k.number == number) return giveExtended(event, k.scan, taken);
        return taken;
    }
    if (uint8_t scan = letterScan(static_cast<char>(final))) return giveExtended(event, scan, taken);
    return taken;
}

static size_t decodeSs3(const uint8_t* bytes, size_t size, bool moreMayFollow, TerminalEvent& event) {
    // ESC O, an optional modifier number, and the key's letter.
    size_t i = 2;
    while (i < size && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) ++i;
    if (i >= size) return unfinished(event, moreMayFollow);
    size_t taken = i + 1;
    if (uint8_t scan = letterScan(static_cast<char>(bytes[i]))) return giveExtended(event, scan, taken);
    if (bytes[i] == 'M') return giveKey(event, keyEnter, taken);  // the keypad's Enter
    event.kind = TerminalEvent::nothing;
    return taken;
}

size_t decodeTerminalInput(const uint8_t* bytes, size_t size, bool moreMayFollow, TerminalEvent& event) {
    event = TerminalEvent{};
    if (size == 0) return 0;
    if (bytes[0] != esc) return giveKey(event, bytes[0] == asciiDel ? uint8_t{keyBackspace} : bytes[0], 1);
    if (size == 1) return unfinished(event, moreMayFollow);
    if (bytes[1] == '[') return decodeCsi(bytes, size, moreMayFollow, event);
    if (bytes[1] == 'O') return decodeSs3(bytes, size, moreMayFollow, event);
    // Esc followed by another key (or Alt with a key): the Esc first.
    return giveKey(event, esc, 1);
}

bool parseSgrMouse(const char* params, size_t size, char final, MouseReport& report) {
    int fields[3] = {0, 0, 0};
    int count = 0;
    bool digits = false;
    for (size_t i = 0; i < size; ++i) {
        char c = params[i];
        if (c >= '0' && c <= '9') {
            if (count >= 3) return false;
            if (fields[count] < 100000) fields[count] = fields[count] * 10 + (c - '0');
            digits = true;
        } else if (c == ';') {
            if (!digits || ++count >= 3) return false;
            digits = false;
        } else {
            return false;
        }
    }
    if (!digits || count != 2 || (final != 'M' && final != 'm')) return false;
    if (fields[1] < 1 || fields[2] < 1) return false;
    report.button = fields[0] & 3;
    report.wheel = (fields[0] & (64 | 128)) != 0;
    report.pressed = final == 'M';
    report.column = fields[1];
    report.line = fields[2];
    return true;
}

// Driver button bits of the terminal's button numbers 0 (left), 1 (middle), 2 (right).
static constexpr int buttonBits[4] = {1, 4, 2, 0};
static constexpr int largestCell = 4000;  // keeps 8 (c - 1) inside the driver's 16 bits

void applyMouseReport(MouseState& state, const MouseReport& report) {
    int column = report.column < 1 ? 1 : report.column > largestCell ? largestCell : report.column;
    int line = report.line < 1 ? 1 : report.line > largestCell ? largestCell : report.line;
    state.x = 8 * (column - 1);
    state.y = 8 * (line - 1);
    if (report.wheel) return;
    if (report.pressed) {
        state.buttons |= buttonBits[report.button & 3];
    } else if ((report.button & 3) == 3) {
        state.buttons = 0;  // X10 says only that the buttons went up
    } else {
        state.buttons &= ~buttonBits[report.button & 3];
    }
}
