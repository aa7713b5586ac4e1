#include "editor/command_input.h"

#include "platform/mouse_service.h"
#include "editor/screen.h"
#include "editor/screen_layout.h"
#include "font/font_file.h"
#include "font/glyph_cache.h"
#include "platform/graphics/graphics.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"

namespace {

constexpr int gridStep = 8;          // clicks are sorted on an 8-pixel grid
constexpr int menuRow1Grid = menuRow1Y / gridStep;
constexpr int menuRow2Grid = menuRow2Y / gridStep;
constexpr int paletteGridTop = 5;    // y 40 .. 71
constexpr int rulerGridTop = rulerTop / gridStep;   // y 72 .. 103
constexpr int textGridTop = textTop / gridStep;     // y 104 on
constexpr int gridRowsPerTextRow = rowPitch / gridStep;
static_assert(rulerGridTop == 9 && textGridTop == 13 && gridRowsPerTextRow == 3, "the click grid");

struct ExtendedKey {
    int scanCode;
    CommandCode code;
};
// Home and End are left out: those commands come from the menu only.
constexpr ExtendedKey extendedKeys[] = {
    {scanUp, menuUp},     {scanPgUp, menuPgup}, {scanLeft, menuLeft}, {scanRight, menuRight},
    {scanDown, menuDown}, {scanPgDn, menuPgdn}, {scanDel, menuDel},
};

// 0 for the extended keys the editor does not know.
CommandCode extendedKeyCode(int scanCode) {
    for (const ExtendedKey& key : extendedKeys)
        if (key.scanCode == scanCode) return key.code;
    return 0;
}

constexpr int highKeyFirst = 128;
constexpr int partnerLast = 254;  // a 255 partner would make a code the loop reads as a menu command
static_assert(!isTwoByteCharacter(packCharacter(HanziCode{highKeyFirst, 255})) &&
                  isTwoByteCharacter(packCharacter(HanziCode{255, partnerLast})),
              "every high key byte with a partner up to 254 makes a two-byte character");

}  // namespace

Click classifyClick(const EditorState& editor, int16_t x, int16_t y) {
    Click click{Click::nothing, 0, 0, 0, 0, 0};
    int c = x / gridStep;
    int r = y / gridStep;
    if (r >= textGridTop) {
        click.kind = Click::text;
        click.column = static_cast<int16_t>(c + 1);
        click.row = static_cast<int16_t>((r - textGridTop) / gridRowsPerTextRow);
    } else if (r >= rulerGridTop) {
        click.kind = Click::ruler;
        auto start = static_cast<int16_t>(int32_t{editor.glyphCount} * x / lineEnd);
        click.paletteStart = static_cast<int16_t>(start & ~(palettePage - 1));
    } else if (r >= paletteGridTop) {
        int g = editor.paletteStart + x / paletteCellWidth;
        click.glyphNumber = static_cast<int16_t>(g);
        // Past glyph 8177 the lead byte would pass 0xFF, so a pick does nothing.
        if (g >= 0 && g <= lastPickableGlyph) {
            click.kind = Click::glyph;
            click.code = packCharacter(codeOfGlyph(g));
        }
    } else if (r == menuRow1Grid || r == menuRow2Grid) {
        click.kind = Click::menu;
        click.code = menuCodeAt(r == menuRow2Grid ? 2 : 1, x / menuPlaceWidth);
    }
    return click;
}

namespace {

CommandCode waitForCommand(EditorState& editor) {
    mouseService(mouseShow);
    int pending = -1;  // a key byte read while looking for a partner, still to be taken
    for (;;) {
        if (pending >= 0 || keyWaiting()) {
            int b = pending >= 0 ? pending : readKey();
            pending = -1;
            if (b == keyExtended) {
                CommandCode code = extendedKeyCode(readKey());
                if (code != 0) return code;
                continue;
            }
            if (b < highKeyFirst) return static_cast<CommandCode>(b);
            // A high byte counts only with the high byte typed after it, so no
            // key leaves half a character in the text.
            if (keyWaiting()) {
                int next = readKey();
                if (next >= highKeyFirst && next <= partnerLast)
                    return packCharacter(HanziCode{static_cast<uint8_t>(b), static_cast<uint8_t>(next)});
                pending = next;
            }
            continue;
        }
        if (takeCloseRequest()) return closeRequestCode;
        if (mouseService(mouseRead) == 0) continue;
        // The click counts where the button was last seen down.
        while (mouseService(mouseRead) != 0) {
        }
        Click click = classifyClick(editor, mouseX, mouseY);
        switch (click.kind) {
            case Click::text:
                locate(editor.text, editor.cursor, click.column, click.row, editor.rowCount);
                return textClickCode;
            case Click::ruler:
                editor.paletteStart = click.paletteStart;
                checkFont(editor.font);
                drawPalette(editor, editor.paletteStart);
                break;
            case Click::glyph:
            case Click::menu:
                return click.code;
            case Click::nothing:
                break;
        }
    }
}

}  // namespace

CommandCode readCommand(EditorState& editor) {
    CommandCode code = waitForCommand(editor);
    // What the command draws shows the font as it is now, after the wait.
    checkFont(editor.font);
    return code;
}
