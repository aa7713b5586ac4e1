/*
 * Turns command codes into changes of the editor state, one turn at a time. A turn brings the
 * screen up to date, takes the deferred code or reads one, and dispatches it: character codes are
 * inserted as text, other codes are looked up in a table of actions. Insertions and deletions pass
 * through one wrapper that records where the redraw starts, and the next turn draws from there.
 * Actions that only move the cursor leave the scroll check to find it off the screen. The loop
 * runs until an action returns something other than keepGoing.
 */
#include "editor/command_loop.h"

#include <optional>
#include <string>

#include "editor/command_input.h"
#include "platform/mouse_service.h"
#include "editor/page_print.h"
#include "editor/save_as.h"
#include "editor/screen.h"
#include "editor/search_jump.h"
#include "platform/ending_signals.h"
#include "platform/graphics/graphics.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/printing/printer_port.h"
#include "text/own_codes.h"

namespace {

// `edit` returns where the redraw starts, or nothing when the text is unchanged.
// Held against the ending signals, which must never keep a half-changed text.
template <typename Edit>
bool editText(EditorState& editor, Edit edit) {
    const bool wasModified = editor.modified;
    holdEndingSignals();
    const std::optional<Cursor> redrawFrom = edit();
    if (redrawFrom) {
        editor.redrawFrom = *redrawFrom;
        // Only ever turned on here, so deleting the whole text afterwards does not clear it.
        editor.heldText = editor.heldText || editor.text.end > textStart;
        editor.modified = true;
    }
    // Released only once the redraw start and the modified mark are set, so a signal held until
    // now finds them in step with the text.
    releaseEndingSignals();
    // The title depends on the modified mark, so it is set again only when an edit flips that
    // mark, not on every key.
    if (editor.modified != wasModified) showWindowTitle(editor);
    return redrawFrom.has_value();
}

// Outside GB2312 a code with no character is not typed, so Save can always
// write the text.
bool codeWritable(const EditorState& editor, HanziCode code) {
    if (editor.encoding == TextEncoding::gb2312 || ownCodeIndex(editor.ownCodes, code.lead, code.trail) >= 0) return true;
    const uint32_t c = characterOfCode(code.lead, code.trail);
    WrittenForm form{0, 0};
    // For Big5 it is not enough that the character exists: it must also have a written form in
    // that encoding.
    return c != 0 && (editor.encoding != TextEncoding::big5 || writtenForm(editor.encoding, c, form));
}

void insertAtCursor(EditorState& editor, const uint8_t* bytes, int n) {
    // An empty result means the text was left as it was, which for an insertion is reported as a
    // full text.
    if (!editText(editor, [&] { return insertBytes(editor.text, editor.cursor, bytes, n); }))
        showNotice(editor, textFullNotice);
}

void deleteAtCursor(EditorState& editor) {
    editText(editor, [&] { return deleteChar(editor.text, editor.cursor); });
}

// An untitled text that holds something gets its name first; Esc at the
// name goes back to editing.
LoopResult save(EditorState& editor) {
    // An untitled text that is empty leaves at once, without asking for a name.
    if (!editor.untitled || editor.text.end <= textStart) return saveAndLeave;
    std::string name;
    if (!askFileName(editor, name)) return keepGoing;
    editor.chosenName = name;
    // fileName points into chosenName's own storage, not into the local string that ends with this
    // call. Changing chosenName later without setting fileName again would leave the pointer
    // dangling.
    editor.fileName = editor.chosenName.c_str();
    editor.untitled = false;
    return saveAndLeave;
}
LoopResult quit(EditorState&) { return leaveWithoutSaving; }

LoopResult search(EditorState& editor) {
    searchChar(editor);
    return keepGoing;
}
LoopResult jump(EditorState& editor) {
    jumpToPercent(editor);
    return keepGoing;
}
template <void (*motion)(const TextBuffer&, Cursor&)>
LoopResult moveCursor(EditorState& editor) {
    motion(editor.text, editor.cursor);
    return keepGoing;
}
LoopResult toHome(EditorState& editor) {
    stepBackTo(editor.text, editor.cursor, textStart);
    return keepGoing;
}
LoopResult toEnd(EditorState& editor) {
    advanceTo(editor.text, editor.cursor, editor.text.end);
    return keepGoing;
}
LoopResult pgup(EditorState& editor) {
    pageUp(editor.text, editor.cursor, editor.rowCount);
    return keepGoing;
}
LoopResult pgdn(EditorState& editor) {
    pageDown(editor.text, editor.cursor, editor.rowCount);
    return keepGoing;
}
LoopResult del(EditorState& editor) {
    if (editor.cursor.position < editor.text.end) {
        // The clip is taken first, because the deletion removes the bytes it copies.
        clipChar(editor.clipboard, editor.text, editor.cursor.position, false);
        deleteAtCursor(editor);
    }
    return keepGoing;
}
LoopResult copy(EditorState& editor) {
    if (editor.cursor.position < editor.text.end) {
        clipChar(editor.clipboard, editor.text, editor.cursor.position, true);
        // Stepping past the copied character lets a repeated Copy take the next one.
        advance(editor.text, editor.cursor);
    }
    return keepGoing;
}
LoopResult paste(EditorState& editor) {
    if (editor.clipboard.count > 0) insertAtCursor(editor, editor.clipboard.bytes, editor.clipboard.count);
    return keepGoing;
}
LoopResult printPcl(EditorState& editor) {
    printText(editor, pclPrologue.text, pclBand, pclPageLength);
    printerWrite(pclEndRaster);
    printerEndJob();
    return keepGoing;
}
LoopResult printEpson(EditorState& editor) {
    printText(editor, epsonPrologue.text, epsonBand, epsonPageLength);
    printerEndJob();
    return keepGoing;
}
LoopResult palettePrevious(EditorState& editor) {
    if (editor.paletteStart > 0) {
        // The start is a multiple of 32, so a start above 0 is at least 32 and the result cannot
        // go negative.
        editor.paletteStart = static_cast<int16_t>(editor.paletteStart - palettePage);
        drawPalette(editor, editor.paletteStart);
    }
    return keepGoing;
}
LoopResult paletteNext(EditorState& editor) {
    // Moves only while glyphs remain beyond the strip. With 100 glyphs, a start of 32 gives 72 <
    // 100 and moves to 64; there 104 is not below 100, so it stays.
    if (editor.paletteStart + paletteGlyphs < editor.glyphCount) {
        editor.paletteStart = static_cast<int16_t>(editor.paletteStart + palettePage);
        drawPalette(editor, editor.paletteStart);
    }
    return keepGoing;
}
LoopResult backspace(EditorState& editor) {
    if (editor.cursor.position > textStart) {
        // Deletes the character before the cursor by stepping onto it first. Unlike Del, it leaves
        // the clipboard alone.
        stepBack(editor.text, editor.cursor);
        deleteAtCursor(editor);
    }
    return keepGoing;
}
LoopResult enter(EditorState& editor) {
    insertAtCursor(editor, &lineFeed, 1);
    return keepGoing;
}
LoopResult closeWindow(EditorState& editor) {
    if (!editor.modified) return leaveWithoutSaving;
    showNotice(editor, unsavedNotice);
    return keepGoing;
}

struct Command {
    CommandCode code;
    LoopResult (*act)(EditorState&);
};

// The menu commands, and the keys that share their actions.
const Command commands[] = {
    {menuSave, save},          {ctrlKey('Z'), save},
    {menuQuit, quit},          {keyEsc, quit},
    {menuSearch, search},      {menuJump, jump},
    {menuLeft, moveCursor<stepBack>}, {menuRight, moveCursor<advance>},
    {menuUp, moveCursor<lineUp>},     {menuDown, moveCursor<lineDown>},
    {menuHome, toHome},        {menuEnd, toEnd},        {menuPgup, pgup},        {menuPgdn, pgdn},
    {menuDel, del},            {menuCopy, copy},        {menuPaste, paste},
    {menuHpjet, printPcl},     {menuEpson, printEpson},
    {menuCprev, palettePrevious}, {ctrlKey('R'), palettePrevious},
    {menuCnext, paletteNext},     {ctrlKey('F'), paletteNext},
    {keyBackspace, backspace}, {keyEnter, enter},
    {closeRequestCode, closeWindow},
};

}  // namespace

std::string fileNameOf(const char* path) {
    std::string name = path;
    // "a/b.txt" gives "b.txt". A path ending in a slash is kept whole, since cutting it would
    // leave an empty name.
    if (size_t slash = name.find_last_of('/'); slash != std::string::npos && slash + 1 < name.size())
        name.erase(0, slash + 1);
    return name;
}

void showWindowTitle(const EditorState& editor) {
    const std::string name = fileNameOf(editor.fileName);
    std::string title = editor.modified ? "*" + name : name;
    // The encoding the text was read in, where it is not read byte for byte.
    static const char* const shown[] = {"", " (UTF-8)", " (GB18030)", " (Big5)"};
    // The encoding's value is the index, so the order of the strings must follow the enumerators.
    title += shown[static_cast<int>(editor.encoding)];
    title += " \xE2\x80\x93 hzedit";  // an en dash
    setWindowTitle(title.c_str());
}

void showNotice(EditorState& editor, const char* text) {
    showPrompt(editor, text);
    editor.noticeShown = true;
}

LoopResult dispatchCommand(EditorState& editor, CommandCode code) {
    if (isTwoByteCharacter(code)) {
        HanziCode pair = unpackCharacter(code);
        const uint8_t bytes[2] = {pair.lead, pair.trail};
        // A pair that could not be saved is dropped without a notice.
        if (codeWritable(editor, pair)) insertAtCursor(editor, bytes, 2);
        return keepGoing;
    }
    if (code >= firstOneByteCharacter && code <= lastOneByteCharacter) {
        const uint8_t byte = static_cast<uint8_t>(code);
        insertAtCursor(editor, &byte, 1);
        return keepGoing;
    }
    for (const Command& command : commands)
        if (command.code == code) return command.act(editor);
    return keepGoing;
}

void scrollAndRedraw(EditorState& editor) {
    Cursor& k = editor.cursor;
    if (k.row >= editor.rowCount || k.row < 0) {
        k.row = 0;
        // Replaces any pending start, since a new top row means every row changes. The loop then
        // backs up to column 1, so the top row is drawn whole even when the cursor stands in its
        // middle.
        editor.redrawFrom = k;
        LineLayout layout;
        while (editor.redrawFrom.column > 1) stepBack(editor.text, editor.redrawFrom, layout);
    }
    if (editor.redrawFrom.column > 0) {
        drawTextFrom(editor, editor.redrawFrom);
        // Column 0 marks the redraw as done, so a turn that only moves the cursor on screen draws
        // no text again.
        editor.redrawFrom.column = 0;
    }
}

LoopResult commandTurn(EditorState& editor, CommandCode* taken) {
    scrollAndRedraw(editor);
    drawCursorMark(editor, editor.cursor);
    CommandCode code = editor.deferred;
    // Cleared before the dispatch, so the code runs once and the action may defer another.
    editor.deferred = 0;
    if (code == 0) {
        code = readCommand(editor);
        mouseService(mouseHide);
    }
    // The old notice goes before the dispatch, so one raised by this command stays up until the
    // next is read.
    if (editor.noticeShown) {
        showPrompt(editor, nullptr);
        editor.noticeShown = false;
    }
    if (taken) *taken = code;
    return dispatchCommand(editor, code);
}

LoopResult commandLoop(EditorState& editor) {
    drawPalette(editor, editor.paletteStart);
    editor.redrawFrom = editor.cursor;
    for (;;) {
        LoopResult result = commandTurn(editor);
        if (result != keepGoing) return result;
    }
}
