/*
 * Prompts for one input, restores the file-name line, then moves the cursor by character match or
 * by tenths of the text. The moves go through the text buffer's walking functions, so column, row
 * and position stay in step; nothing here redraws the text.
 */
#include "editor/search_jump.h"

#include "editor/command_input.h"
#include "platform/mouse_service.h"
#include "editor/screen.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"

// 47 is the largest remainder jumpByKey can multiply by.
static_assert(static_cast<int64_t>(textCapacity) * 47 <= INT32_MAX,
              "the jump's product fits 32 bits");

void searchChar(EditorState& editor) {
    showPrompt(editor, "One char search: ");
    CommandCode code = readCommand(editor);
    mouseService(mouseHide);
    showPrompt(editor, nullptr);
    // A close request is the user's next command, not the thing to look for.
    if (code == closeRequestCode) {
        editor.deferred = code;
        return;
    }
    searchFor(editor.text, editor.cursor, code);
}

bool searchFor(const TextBuffer& t, Cursor& k, CommandCode code) {
    uint8_t target[2];
    int length;
    if (isTwoByteCharacter(code)) {
        HanziCode pair = unpackCharacter(code);
        target[0] = pair.lead;
        target[1] = pair.trail;
        length = 2;
    } else if (code >= firstOneByteCharacter && code <= 127) {
        target[0] = static_cast<uint8_t>(code);
        length = 1;
    } else {
        return false;
    }
    // The copy advances before comparing, so a repeated search passes the character under the
    // cursor.
    Cursor scan = k;
    while (scan.position < t.end) {
        advance(t, scan);
        // Equal length also guarantees that a pair's second byte lies before the end.
        if (scan.position >= t.end || charLength(t, scan.position) != length) continue;
        if (t.bytes[scan.position] == target[0] && (length == 1 || t.bytes[scan.position + 1] == target[1])) {
            k = scan;
            return true;
        }
    }
    return false;
}

void jumpToPercent(EditorState& editor) {
    showPrompt(editor, "Jump to percent (0-9):");
    int key = readKey();
    showPrompt(editor, nullptr);
    jumpByKey(editor.text, editor.cursor, key);
}

void jumpByKey(const TextBuffer& t, Cursor& k, int key) {
    // '5' is 53, giving 5; with 25 text bytes the target is 1 + 125 / 10 = 13.
    int32_t tenths = key % 48;
    int32_t length = t.end - textStart;
    int32_t target = textStart + length * tenths / 10;
    if (target > t.end) return;
    // An equal target takes the backward branch, which then moves nothing.
    if (target > k.position) advanceTo(t, k, static_cast<Position>(target));
    else stepBackTo(t, k, static_cast<Position>(target));
}
