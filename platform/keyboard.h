// The keyboard as DOS key bytes: an extended key gives 0, then its scan code;
// Ctrl-Enter gives 10, Ctrl with a letter its control byte. What a program
// links picks its keyboard: the editor's (window or script) or the console's.
#pragma once

#include <cstdint>

enum ScanCode : uint8_t {
    scanF1 = 59, scanF2 = 60, scanF3 = 61, scanF4 = 62, scanF5 = 63,
    scanF6 = 64, scanF7 = 65, scanF8 = 66, scanF9 = 67, scanF10 = 68,
    scanHome = 71, scanUp = 72, scanPgUp = 73, scanLeft = 75, scanRight = 77,
    scanEnd = 79, scanDown = 80, scanPgDn = 81, scanIns = 82, scanDel = 83,
};

enum KeyByte : uint8_t {
    keyExtended = 0,   // a scan code follows
    keyBackspace = 8,
    keyTab = 9,
    keyCtrlEnter = 10,
    keyEnter = 13,
    keyEsc = 27,
};

constexpr uint8_t ctrlKey(char letter) { return static_cast<uint8_t>(letter & 0x1F); }
static_assert(ctrlKey('F') == 6 && ctrlKey('R') == 18 && ctrlKey('Z') == 26, "Ctrl-F, Ctrl-R, Ctrl-Z");

bool keyWaiting();  // a key byte can be read now; consumes nothing
int readKey();      // the next key byte, 0 to 255; waits for one
