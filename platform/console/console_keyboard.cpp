// The keyboard of the text console: key bytes from the shared input queue.
// An extended key is queued as its two DOS bytes, so readKey hands out the 0
// and then the scan code.
#include "platform/console/console.h"
#include "platform/console/console_terminal.h"
#include "platform/keyboard.h"

// A program polling an idle keyboard in a loop sleeps instead of spinning.
static constexpr int idleWaitMs = 10;

bool keyWaiting() {
    consoleFlush();
    switch (terminalHead()) {
    case InputHead::key: return true;
    case InputHead::mouse: return false;  // the mouse report comes first
    case InputHead::empty: break;
    }
    if (!terminalInputEnded()) terminalPump(idleWaitMs);
    InputHead head = terminalHead();
    return head == InputHead::key || (head == InputHead::empty && terminalInputEnded());
}

int readKey() {
    consoleFlush();
    for (;;) {
        uint8_t key;
        if (terminalTakeKey(key)) return key;
        if (terminalInputEnded()) return keyEsc;
        terminalPump(-1);
    }
}
