// hzedit_bench: what the heaviest editor commands cost on a full text
// (45055 bytes), drawn on the headless screen. Prints one line a command:
// the mean time of one command with its redraw, over a number of runs.
//
// Run from the build's bin folder (the font is found there or in the
// current folder): ./hzedit_bench
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/command_loop.h"
#include "editor/editor_state.h"
#include "editor/page_print.h"
#include "editor/screen.h"
#include "editor/screen_layout.h"
#include "editor/search_jump.h"
#include "font/font_file.h"
#include "platform/graphics.h"
#include "platform/printer_port.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr CommandCode homeCode = -12, endCode = -11, pageDownCode = -9, backspaceCode = 8;

// The +1 keeps the slash; with no slash at all, npos + 1 wraps to 0 and the bare font name is
// left.
std::string fontBesideProgram() {
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return defaultFontName;
    self[n] = 0;
    std::string path = self;
    return path.substr(0, path.rfind('/') + 1) + defaultFontName;
}

// Name, row count and glyph count are carried across the reset, which would otherwise leave them
// to be set up again before each run. The text is copied without a length check, so callers pass
// at most textCapacity bytes.
void setText(const std::string& text) {
    const char* name = editor.fileName;
    int16_t rows = editor.rowCount, glyphs = editor.glyphCount;
    resetEditorState();
    editor.fileName = name;
    editor.rowCount = rows;
    editor.glyphCount = glyphs;
    std::memcpy(editor.text.bytes + textStart, text.data(), text.size());
    // One past the last byte, counted from the start of the buffer and not from textStart.
    editor.text.end = static_cast<Position>(textStart + text.size());
    scrollAndRedraw();
}

// Lines of 20 hanzi and 30 ASCII characters, filled to `size` bytes.
std::string mixedText(size_t size) {
    std::string line;
    for (int i = 0; i < 20; ++i) {
        // A step of 37 spreads the 20 characters over glyphs 658 to 1361.
        HanziCode code = codeOfGlyph(658 + 37 * i);
        line += static_cast<char>(code.lead);
        line += static_cast<char>(code.trail);
    }
    line += " the quick brown fox jumps ok\n";
    std::string text;
    while (text.size() + line.size() <= size) text += line;
    // Each line is 40 + 30 = 70 bytes, so 45055 bytes take 643 lines (45010 bytes) and 45 letters
    // z; the last line has no newline.
    text += std::string(size - text.size(), 'z');
    return text;
}

// One line without a newline, two bytes a character, so an odd size comes out one byte short:
// 45055 gives 22527 characters in 45054 bytes. The glyphs repeat after 3000.
std::string hanziLine(size_t size) {
    std::string text;
    for (int i = 0; text.size() + 2 <= size; ++i) {
        HanziCode code = codeOfGlyph(658 + i % 3000);
        text += static_cast<char>(code.lead);
        text += static_cast<char>(code.trail);
    }
    return text;
}

// One turn of the loop after the command: scroll check, redraw, mark.
void finishTurn() {
    scrollAndRedraw();
    drawCursorMark(editor.cursor);
}

// The setup runs before every command and outside the clock, because a command changes the text or
// the cursor the next run starts from. The time covers the command and finishTurn; `runs` must be
// above zero, as it divides the total.
template <typename Setup, typename Command>
void measure(const char* name, int runs, Setup setup, Command command) {
    double total = 0;
    for (int i = 0; i < runs; ++i) {
        setup();
        auto begin = Clock::now();
        command();
        finishTurn();
        total += std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
    }
    std::printf("%-58s %10.1f us  (%d runs)\n", name, total / runs, runs);
}

}  // namespace

int main() {
    ::setenv("HZ_DISPLAY", "headless", 1);
    ::unsetenv("HZ_KEYS");
    ::unsetenv("HZ_SCREEN_DUMP");
    ::setenv("HZ_PRINTER", "/dev/null", 1);
    resetEditorState();
    std::string fontPath = locateFont(defaultFontName);
    // The second place is tried only when the font found by locateFont does not open.
    if (!openFont(editor.font, fontPath.c_str()) && !openFont(editor.font, fontBesideProgram().c_str())) {
        std::fprintf(stderr, "hzedit_bench: CCLIB.16 not found\n");
        return 1;
    }
    registerbgidriver(EGAVGA_driver);
    initgraph(&editor.graphDriver, &editor.graphMode, "");
    chooseRenderer(editor.graphDriver);
    // getmaxy needs the graphics mode set by initgraph, and the first screen needs the row count,
    // so these steps keep this order.
    editor.rowCount = static_cast<int16_t>(textRowsFor(getmaxy()));
    editor.fileName = "bench.txt";
    drawFirstScreen();
    drawPalette(0);

    const std::string mixed = mixedText(textCapacity);
    // One byte short of full, so that the typed byte still fits.
    const std::string mixedRoom = mixedText(textCapacity - 1);
    const std::string asciiLine(textCapacity, 'a');
    const std::string wideLine = hanziLine(textCapacity);
    std::printf("text: %d bytes; screen: %d rows; renderer: %s\n", textCapacity, editor.rowCount,
                currentRenderer() == imageRenderer ? "image" : "pixel");

    measure("typing one byte at the start (45054 -> 45055 bytes)", 200,
            [&] {
                setText(mixedRoom);
            },
            [] { dispatchCommand('a'); });
    measure("Backspace at the start of the second line", 200,
            [&] {
                setText(mixed);
                // This command and its redraw only bring the cursor into place; being in the
                // setup, they stay out of the measured time.
                dispatchCommand(-13);
                finishTurn();
            },
            [] { dispatchCommand(backspaceCode); });
    measure("Home from the end of one long line (ASCII)", 10,
            [&] {
                setText(asciiLine);
                dispatchCommand(endCode);
                finishTurn();
            },
            [] { dispatchCommand(homeCode); });
    measure("Home from the end of one long line (hanzi)", 10,
            [&] {
                setText(wideLine);
                dispatchCommand(endCode);
                finishTurn();
            },
            [] { dispatchCommand(homeCode); });
    measure("End from the start of one long line (hanzi)", 10, [&] { setText(wideLine); },
            [] { dispatchCommand(endCode); });

    // Timed by hand, since measure would set the text anew before each page. The loop relies on
    // every page-down moving the cursor on until it reaches the end.
    int pages = 0;
    double pageTotal = 0;
    setText(mixed);
    while (editor.cursor.position < editor.text.end) {
        auto begin = Clock::now();
        dispatchCommand(pageDownCode);
        finishTurn();
        pageTotal += std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
        ++pages;
    }
    // The total is in microseconds, so a thousandth of it is milliseconds.
    std::printf("%-58s %10.1f us  (%d pages, %.1f ms in all)\n", "Pgdn through the whole text, per page",
                pageTotal / pages, pages, pageTotal / 1000);

    // The ASCII part of the text has no capital Q, so the search finds no early match there.
    measure("Search that runs to the end without a match", 20, [&] { setText(mixed); },
            [] { searchFor('Q'); });
    measure("Jump to the end (':') from the start", 20, [&] { setText(mixed); }, [] { jumpByKey(':'); });
    measure("Jump to the start ('0') from the end", 20,
            [&] {
                setText(mixed);
                jumpByKey(':');
                finishTurn();
            },
            [] { jumpByKey('0'); });
    // The PCL job sends its epilogue between the text and the end of the job; the Epson job below
    // goes straight from one to the other.
    measure("Hpjet: print the whole text (to /dev/null)", 2, [&] { setText(mixed); },
            [] {
                printText(pclPrologue, pclBand, pclPageLength);
                printerWrite(pclEpilogue);
                printerEndJob();
            });
    measure("Epson: print the whole text (to /dev/null)", 2, [&] { setText(mixed); },
            [] {
                printText(epsonPrologue, epsonBand, epsonPageLength);
                printerEndJob();
            });
    closeFont(editor.font);
    return 0;
}
