#include "fontedit/glyph_editor.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/mouse_service.h"
#include "font/font_file.h"
#include "platform/console/console.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "fontedit/glyph_answer.h"
#include "text/text_encoding.h"

static constexpr int gridSize = glyphRows;   // cells a side, one per pixel
static constexpr int lineBufferSize = 80;    // the answer: at most 79 characters
static constexpr int messageLine = 18;       // first line under the grid's blank line
static constexpr int noticeLine = 4;         // a report on the prompt screen
static constexpr char setCell = '\xB2';      // byte 178, a shaded block in code page 437
static constexpr char clearCell = '.';

static_assert(gridSize == glyphColumns && gridSize * gridSize == glyphBytes * 8, "one cell a bit");

static constexpr int16_t keySpace = ' ';
static constexpr int mouseUnitsPerCell = 8;  // the text mode's mouse counts 8 to a character cell

// How the arrows move the cell cursor; every other extended key does nothing.
struct ArrowKey {
    uint8_t scan;
    int8_t dx, dy;
};
static constexpr ArrowKey arrowKeys[] = {{scanUp, 0, -1}, {scanDown, 0, 1}, {scanLeft, -1, 0}, {scanRight, 1, 0}};

static const char usageText[] =
    "Change or add Chinese characers in font file (ex, CCLIB.16).\r\n"
    "Make sure that you have a backup of the font file\r\n\nUsage: %s fontfile\r\n";

struct GlyphEditor {
    FontFile font;                // the font file, open to read and write for the whole run
    int16_t glyphCount;           // whole glyphs in the file; 1 more for each glyph appended
    char lineBuffer[lineBufferSize];  // the answer typed at the prompt
    uint8_t glyph[glyphBytes];    // the glyph being edited
    int16_t cellColumn;           // cell cursor, 0 to 15; kept from one glyph to the next
    int16_t cellRow;
    char notice[160];             // a report for the next prompt screen, empty when none
    bool saveFailed;              // a glyph could not be written: the run ends as a failure
    EncodingMode encoding;        // how a character typed at the prompt is read (HZ_ENCODING)
};

static GlyphEditor editor;

long answerOf(const char* line) {
    // strtol reads exactly that form, saturating at the ends of long.
    return std::strtol(line, nullptr, 10);
}

void toggleCell(uint8_t glyph[32], int column, int row) {
    static constexpr uint8_t masks[8] = {128, 64, 32, 16, 8, 4, 2, 1};
    glyph[2 * row + column / 8] ^= masks[column % 8];
}

KeyOrClick readKeyOrClick() {
    mouseService(mouseShow);
    for (;;) {
        if (keyWaiting()) {
            mouseService(mouseHide);
            return KeyOrClick{static_cast<int16_t>(readKey()), 0, 0};
        }
        if (mouseService(mouseRead) == 1) {
            // The click counts where the button was last seen down.
            while (mouseService(mouseRead) != 0) {}
            mouseService(mouseHide);
            return KeyOrClick{keyClick, static_cast<int16_t>(mouseX / mouseUnitsPerCell),
                              static_cast<int16_t>(mouseY / mouseUnitsPerCell)};
        }
    }
}

static void drawGrid() {
    char row[gridSize + 2];
    consoleGoto(1, 1);
    for (int r = 0; r < gridSize; ++r) {
        for (int c = 0; c < gridSize; ++c) {
            bool set = (editor.glyph[2 * r + c / 8] & (0x80 >> (c % 8))) != 0;
            row[c] = set ? setCell : clearCell;
        }
        row[gridSize] = '\r';  // a line end on the console's standard output
        row[gridSize + 1] = '\n';
        consoleWrite(row, sizeof row);
    }
}

static void writeGlyphBytes(int16_t index, bool isNew) {
    bool written = writeGlyph(editor.font, index, editor.glyph);
    int error = errno;
    if (written) {
        if (isNew) ++editor.glyphCount;
        return;
    }
    std::snprintf(editor.notice, sizeof editor.notice, "Character %d was not saved: %s\r\n", index + 1,
                  std::strerror(error));
    editor.saveFailed = true;
}

static void moveCellCursor(uint8_t scan) {
    for (const auto& a : arrowKeys) {
        if (a.scan != scan) continue;
        int c = editor.cellColumn + a.dx;
        int r = editor.cellRow + a.dy;
        if (c >= 0 && c < gridSize) editor.cellColumn = static_cast<int16_t>(c);
        if (r >= 0 && r < gridSize) editor.cellRow = static_cast<int16_t>(r);
    }
}

// Until Return (written) or Esc (dropped).
static void editGlyph(long answer) {
    bool isNew = answer - 1 >= editor.glyphCount;
    auto index = static_cast<int16_t>(isNew ? editor.glyphCount : answer - 1);

    consoleClear();
    consoleGoto(1, messageLine);
    if (isNew) {
        consolePrint("Adding new character to file\r\n");
        std::memset(editor.glyph, 0, sizeof editor.glyph);
    } else {
        consolePrint("Editing character %ld\r\n", answer);
        readGlyph(editor.font, index, editor.glyph);  // a file cut short under us reads blank
    }
    consolePrint("Press Return to save, ESC to quit\r\n");
    consolePrint("Use mouse or arrow and space keys to change pattern\r\n");

    for (;;) {
        drawGrid();
        bool redraw = false;
        while (!redraw) {
            consoleGoto(editor.cellColumn + 1, editor.cellRow + 1);
            KeyOrClick k = readKeyOrClick();
            switch (k.key) {
            case keyExtended: moveCellCursor(static_cast<uint8_t>(readKey())); break;
            case keySpace:
                toggleCell(editor.glyph, editor.cellColumn, editor.cellRow);
                redraw = true;
                break;
            case keyClick:
                if (k.column >= gridSize || k.line >= gridSize) break;
                editor.cellColumn = k.column;
                editor.cellRow = k.line;
                toggleCell(editor.glyph, editor.cellColumn, editor.cellRow);
                redraw = true;
                break;
            case keyEnter: writeGlyphBytes(index, isNew); return;
            case keyEsc: return;
            default: break;
            }
        }
    }
}

// False when the run is to end.
static bool prompt(long& answer) {
    for (;;) {
        consoleClear();
        consolePrint("There are %d characters in the character file\r\n", editor.glyphCount);
        // A full font offers its own glyphs only.
        int highest = editor.glyphCount < maxGlyphCount ? editor.glyphCount + 1 : editor.glyphCount;
        char question[64];
        int length = std::snprintf(question, sizeof question, "Character to editing (1-%d, 0=exit): ", highest);
        consoleWrite(question, static_cast<size_t>(length));
        if (editor.notice[0] != '\0') {
            consoleGoto(1, noticeLine);
            consolePrint("%s", editor.notice);
            consoleGoto(length + 1, 2);
            editor.notice[0] = '\0';
        }
        if (!consoleReadLine(editor.lineBuffer, sizeof editor.lineBuffer)) return false;
        const GlyphAnswer named = glyphAnswerOf(editor.lineBuffer, editor.encoding);
        answer = named.number;
        if (answer == 0) return false;
        if (named.character != 0)
            std::snprintf(editor.notice, sizeof editor.notice, "%s has no glyph in the character file\r\n",
                          characterName(named.character).c_str());
        if (answer < 0) continue;  // outside the offered range: ask again
        if (answer > editor.glyphCount && editor.glyphCount >= maxGlyphCount) {
            std::snprintf(editor.notice, sizeof editor.notice,
                          "The character file is full: it holds at most %d characters\r\n", maxGlyphCount);
            continue;
        }
        return true;
    }
}

static int usage(const char* program) {
    consolePrint(usageText, program);
    return exitUsage;
}

int runHzfont(int argc, char** argv) {
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "hzfont";
    if (argc < 2) return usage(program);
    std::string problem;
    if (!parseEncodingMode(std::getenv(encodingVariable), editor.encoding, &problem)) {
        std::fprintf(stderr, "hzfont: %s\n", problem.c_str());
        return exitFailure;
    }
    // A FIFO, a device or a folder holds no glyphs: refused as a missing file is.
    if (!openFont(editor.font, argv[1], FontAccess::readWrite)) {
        // Said before the usage, so that a mistyped name is not taken for a mistyped command.
        std::fprintf(stderr, "hzfont: %s: %s\n", argv[1], std::strerror(errno));
        return usage(program);
    }

    int64_t length = fontLength(editor.font);
    if (length / glyphBytes > maxGlyphCount) {
        consolePrint("%s: %s holds %lld characters; at most %d can be edited\r\n", program, argv[1],
                     static_cast<long long>(length / glyphBytes), maxGlyphCount);
        closeFont(editor.font);
        return exitFailure;
    }
    editor.glyphCount = glyphCountOf(length);
    editor.cellColumn = 0;
    editor.cellRow = 0;

    long answer = 0;
    while (prompt(answer)) editGlyph(answer);
    closeFont(editor.font);
    return editor.saveFailed ? exitFailure : exitSuccess;
}
