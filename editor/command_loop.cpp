#include "editor/command_loop.h"

#include "editor/command_input.h"
#include "editor/mouse_service.h"
#include "editor/page_print.h"
#include "editor/screen.h"
#include "editor/search_jump.h"
#include "platform/mouse_driver.h"
#include "platform/printer_port.h"

namespace {

void insertAtCursor(const uint8_t* bytes, int n) {
    if (!insertBytes(editor.cursor, bytes, n)) showNotice(textFullNotice);
}

LoopResult save() { return saveAndLeave; }
LoopResult quit() { return leaveWithoutSaving; }

LoopResult search() {
    searchChar();
    return keepGoing;
}
LoopResult jump() {
    jumpToPercent();
    return keepGoing;
}
LoopResult left() {
    stepBack(editor.cursor);
    return keepGoing;
}
LoopResult right() {
    advance(editor.cursor);
    return keepGoing;
}
LoopResult up() {
    lineUp(editor.cursor);
    return keepGoing;
}
LoopResult down() {
    lineDown(editor.cursor);
    return keepGoing;
}
LoopResult home() {
    while (editor.cursor.position > textStart) stepBack(editor.cursor);
    return keepGoing;
}
LoopResult end() {
    while (editor.cursor.position < editor.text.end) advance(editor.cursor);
    return keepGoing;
}
LoopResult pageUp() {
    for (int i = 0; i < editor.rowCount; ++i) lineUp(editor.cursor);
    return keepGoing;
}
LoopResult pageDown() {
    while (editor.cursor.position < editor.text.end && editor.cursor.row < editor.rowCount) lineDown(editor.cursor);
    return keepGoing;
}
LoopResult del() {
    if (editor.cursor.position < editor.text.end) {
        clipChar(editor.cursor.position, false);
        deleteChar(editor.cursor);
    }
    return keepGoing;
}
LoopResult copy() {
    if (editor.cursor.position < editor.text.end) {
        clipChar(editor.cursor.position, true);
        advance(editor.cursor);
    }
    return keepGoing;
}
LoopResult paste() {
    if (editor.clipboard.count > 0) insertAtCursor(editor.clipboard.bytes, editor.clipboard.count);
    return keepGoing;
}
LoopResult printPcl() {
    printText(pclPrologue, pclBand, pclPageLength);
    printerWrite(pclEpilogue);
    printerEndJob();
    return keepGoing;
}
LoopResult printEpson() {
    printText(epsonPrologue, epsonBand, epsonPageLength);
    printerEndJob();
    return keepGoing;
}
LoopResult palettePrevious() {
    if (editor.paletteStart > 0) {
        editor.paletteStart = static_cast<int16_t>(editor.paletteStart - palettePage);
        drawPalette(editor.paletteStart);
    }
    return keepGoing;
}
LoopResult paletteNext() {
    if (editor.paletteStart + paletteGlyphs < editor.glyphCount) {
        editor.paletteStart = static_cast<int16_t>(editor.paletteStart + palettePage);
        drawPalette(editor.paletteStart);
    }
    return keepGoing;
}
LoopResult backspace() {
    if (editor.cursor.position > textStart) {
        stepBack(editor.cursor);
        deleteChar(editor.cursor);
    }
    return keepGoing;
}
LoopResult enter() {
    insertAtCursor(&lineFeed, 1);
    return keepGoing;
}
LoopResult closeWindow() {
    if (!editor.modified) return leaveWithoutSaving;
    showNotice(unsavedNotice);
    return keepGoing;
}

struct Command {
    CommandCode code;
    LoopResult (*run)();
};

// Menu codes from -20 to -2, and the control keys that share their actions.
const Command commands[] = {
    {-20, save},       {26, save},         // "Save", Ctrl-Z
    {-19, quit},       {27, quit},         // "Quit", Esc
    {-18, search},     {-17, jump},
    {-16, left},       {-15, right},       {-14, up},        {-13, down},
    {-12, home},       {-11, end},         {-10, pageUp},    {-9, pageDown},
    {-8, del},         {-7, copy},         {-6, paste},
    {-5, printPcl},    {-4, printEpson},
    {-3, palettePrevious}, {18, palettePrevious},  // "Cprev", Ctrl-R
    {-2, paletteNext},     {6, paletteNext},       // "Cnext", Ctrl-F
    {8, backspace},    {13, enter},
    {closeRequestCode, closeWindow},
};

constexpr int firstOneByteCharacter = 32;
constexpr int lastOneByteCharacter = 255;

}  // namespace

void showNotice(const char* text) {
    showPrompt(text);
    editor.noticeShown = true;
}

LoopResult dispatchCommand(CommandCode code) {
    if (code < -255) {
        auto word = static_cast<uint16_t>(code);
        const uint8_t bytes[2] = {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
        insertAtCursor(bytes, 2);
        return keepGoing;
    }
    if (code >= firstOneByteCharacter && code <= lastOneByteCharacter) {
        const uint8_t byte = static_cast<uint8_t>(code);
        insertAtCursor(&byte, 1);
        return keepGoing;
    }
    for (const Command& command : commands)
        if (command.code == code) return command.run();
    return keepGoing;
}

void scrollAndRedraw() {
    Cursor& k = editor.cursor;
    if (k.row >= editor.rowCount || k.row < 0) {
        k.row = 0;
        editor.redrawFrom = k;
        while (editor.redrawFrom.column > 1) stepBack(editor.redrawFrom);
    }
    if (editor.redrawFrom.column > 0) {
        drawTextFrom(editor.redrawFrom);
        editor.redrawFrom.column = 0;
    }
}

LoopResult commandLoop() {
    drawPalette(editor.paletteStart);
    editor.redrawFrom = editor.cursor;
    for (;;) {
        scrollAndRedraw();
        drawCursorMark(editor.cursor);
        CommandCode code = editor.deferred;
        editor.deferred = 0;
        if (code == 0) {
            code = readCommand();
            mouseService(mouseHide);
        }
        if (editor.noticeShown) {
            showPrompt(nullptr);
            editor.noticeShown = false;
        }
        LoopResult result = dispatchCommand(code);
        if (result != keepGoing) return result;
    }
}
