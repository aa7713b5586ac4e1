#include "editor/search_jump.h"

#include "editor/command_input.h"
#include "editor/mouse_service.h"
#include "editor/screen.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"

static_assert(static_cast<int64_t>(textCapacity) * 47 <= INT32_MAX,
              "the jump's product fits 32 bits");

void searchChar() {
    showPrompt("One char search: ");
    CommandCode code = readCommand();
    mouseService(mouseHide);
    showPrompt(nullptr);
    // A close request is the user's next command, not the thing to look for.
    if (code == closeRequestCode) {
        editor.deferred = code;
        return;
    }
    searchFor(code);
}

bool searchFor(CommandCode code) {
    uint8_t target[2];
    int length;
    if (code < -255) {
        auto word = static_cast<uint16_t>(code);
        target[0] = static_cast<uint8_t>(word & 0xFF);
        target[1] = static_cast<uint8_t>(word >> 8);
        length = 2;
    } else if (code >= 32 && code <= 127) {
        target[0] = static_cast<uint8_t>(code);
        length = 1;
    } else {
        return false;
    }
    const TextBuffer& t = editor.text;
    Cursor scan = editor.cursor;
    while (scan.position < t.end) {
        advance(scan);
        if (scan.position >= t.end || charLength(scan.position) != length) continue;
        if (t.bytes[scan.position] == target[0] && (length == 1 || t.bytes[scan.position + 1] == target[1])) {
            editor.cursor = scan;
            return true;
        }
    }
    return false;
}

void jumpToPercent() {
    showPrompt("Jump to percent (0-9):");
    int key = readKey();
    showPrompt(nullptr);
    jumpByKey(key);
}

void jumpByKey(int key) {
    const TextBuffer& t = editor.text;
    Cursor& k = editor.cursor;
    int32_t tenths = key % 48;
    int32_t length = t.end - textStart;
    int32_t target = textStart + length * tenths / 10;
    if (target > t.end) return;
    if (target > k.position) {
        while (k.position < target) advance(k);
    } else {
        while (k.position > target) stepBack(k);
    }
}
