// hzedit_bench: the cost of each dispatched editor command on a full text
// (45055 bytes), drawn on the headless screen, with the rest of its turn (font
// check, scroll check, redraw, cursor mark). Texts: mixed lines, one long ASCII
// line, one long hanzi line; places: start, middle, bottom row, end, and column
// 1 of the last row (a step back crosses a row start). Each command prints its
// median and worst run; the target judges the highest editing median, as a
// shared machine's load moves single runs but not the median. Print commands
// read the screen back pixel by pixel, so they and Save's file write are shown
// apart. Run from the build's bin folder (the font is found there or in the
// current folder): ./hzedit_bench
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "editor/command_input.h"
#include "editor/command_loop.h"
#include "editor/editor_state.h"
#include "editor/screen.h"
#include "editor/text_file.h"
#include "font/font_file.h"
#include "font/glyph_cache.h"
#include "font/installation.h"
#include "platform/graphics/graphics.h"

namespace {

using Clock = std::chrono::steady_clock;

EditorState editor;  // the benchmark's own, as hzedit has its one

constexpr double targetUs = 200;   // every editing command's median
constexpr int runs = 5;            // timed runs of each command, text and place

struct BenchText {
    const char* name;
    std::string bytes;
};

enum class Place { start, middle, bottomRow, end, lastRowStart };
constexpr Place places[] = {Place::start, Place::middle, Place::bottomRow, Place::end, Place::lastRowStart};
const char* const placeNames[] = {"start", "middle", "middle, bottom screen row", "end", "last row, column 1"};

// Search and Jump prompt for a key; a text click is read as a click.
struct BenchCommand {
    const char* name;
    CommandCode code;
    std::string script;  // input script lines one run consumes
    int room = 0;        // bytes the text must leave free
    std::function<void()> prepare = nullptr;  // after the cursor is placed
};

std::string scratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hzedit_bench_XXXXXX";
    if (!::mkdtemp(pattern.data())) return "";
    return pattern;
}

// Graphics mode afresh, its keyboard and mouse the input script `script`.
void enterGraphics(const std::string& folder, const std::string& script) {
    closegraph();
    std::string keys = folder + "/keys.txt";
    std::ofstream(keys) << script;
    ::setenv("HZ_KEYS", keys.c_str(), 1);
    enterGraphicsMode(editor);
    editor.markColumn = 0;  // a new screen shows no mark
    drawFirstScreen(editor);
    drawPalette(editor, 0);
}

// One turn of the loop after the command: scroll check, redraw, mark.
void finishTurn() {
    scrollAndRedraw(editor);
    drawCursorMark(editor, editor.cursor);
}

// `text` as if just loaded, the whole screen drawn.
void setText(const std::string& text) {
    const char* name = editor.fileName;
    int16_t rows = editor.rowCount, glyphs = editor.glyphCount;
    Renderer renderer = editor.renderer;
    resetEditorState(editor);
    editor.fileName = name;
    editor.rowCount = rows;
    editor.glyphCount = glyphs;
    editor.renderer = renderer;
    std::memcpy(editor.text.bytes + textStart, text.data(), text.size());
    editor.text.end = static_cast<Position>(textStart + text.size());
    finishTurn();
}

// Gets to `place` as the user would, with the screen redrawn around it.
void placeCursor(Place place) {
    Cursor& k = editor.cursor;
    Position target = textStart;
    if (place == Place::middle || place == Place::bottomRow) target = static_cast<Position>(textStart + (editor.text.end - textStart) / 2);
    if (place == Place::end || place == Place::lastRowStart) target = editor.text.end;
    advanceTo(editor.text, k, target);
    if (place == Place::lastRowStart) {
        // Back to column 1 of the cursor's row without crossing its start.
        Cursor back = k;
        while (back.column > 1) {
            Cursor before = back;
            stepBack(editor.text, back);
            if (back.row != before.row) {
                back = before;
                break;
            }
        }
        k = back;
    }
    finishTurn();
    if (place == Place::bottomRow) {
        // The middle's row at the top of the screen, the cursor on the last.
        while (k.row < editor.rowCount - 1 && k.position < editor.text.end) lineDown(editor.text, k);
        finishTurn();
    }
}

// Lines of 20 hanzi and 30 ASCII characters, filled to `size` bytes.
std::string mixedText(size_t size) {
    std::string line;
    for (int i = 0; i < 20; ++i) {
        HanziCode code = codeOfGlyph(658 + 37 * i);
        line += static_cast<char>(code.lead);
        line += static_cast<char>(code.trail);
    }
    line += " the quick brown fox jumps ok\n";
    std::string text;
    while (text.size() + line.size() <= size) text += line;
    text += std::string(size - text.size(), 'z');
    return text;
}

std::string hanziLine(size_t size) {
    std::string text;
    for (int i = 0; text.size() + 2 <= size; ++i) {
        HanziCode code = codeOfGlyph(658 + i % 3000);
        text += static_cast<char>(code.lead);
        text += static_cast<char>(code.trail);
    }
    text += std::string(size - text.size(), 'z');
    return text;
}

double elapsedUs(Clock::time_point since) {
    return std::chrono::duration<double, std::micro>(Clock::now() - since).count();
}

struct Worst {
    double us = 0;
    std::string where;
};

double median(std::vector<double> times) {
    if (times.empty()) return 0;
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    return n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

// Each run starts from a fresh text and place; returns the slowest run.
double timeCommand(const BenchCommand& command, const std::string& text, Place place, std::vector<double>& times) {
    double slowest = 0;
    for (int i = 0; i < runs; ++i) {
        setText(text.substr(0, text.size() - static_cast<size_t>(command.room)));
        placeCursor(place);
        if (command.prepare) command.prepare();
        auto begin = Clock::now();
        // The reader moves the cursor for a text click and checks the font
        // before the loop gets code 1, so its work is timed too.
        CommandCode code = command.code;
        if (code == textClickCode)
            code = readCommand(editor);
        else
            checkFont(editor.font);
        dispatchCommand(editor, code);
        finishTurn();
        const double us = elapsedUs(begin);
        times.push_back(us);
        slowest = std::max(slowest, us);
    }
    return slowest;
}

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

int main() {
    ::setenv("HZ_DISPLAY", "headless", 1);
    ::unsetenv("HZ_SCREEN_DUMP");
    ::unsetenv("HZ_ADAPTER");
    ::setenv("HZ_PRINTER", "/dev/null", 1);
    resetEditorState(editor);
    std::string fontPath = locateFont(defaultFontName);
    if (!openFont(editor.font, fontPath.c_str()) && !openFont(editor.font, (installationFolder(".") + "/" + defaultFontName).c_str())) {
        std::fprintf(stderr, "hzedit_bench: CCLIB.16 not found\n");
        return 1;
    }
    cacheGlyphs(editor.font);  // as hzedit draws
    std::string folder = scratchFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "hzedit_bench: no scratch folder\n");
        return 1;
    }
    editor.fileName = "bench.txt";
    enterGraphics(folder, "");

    const BenchText texts[] = {
        {"hanzi and ASCII lines", mixedText(textCapacity)},
        {"one ASCII line", std::string(textCapacity, 'a')},
        {"one hanzi line", hanziLine(textCapacity)},
    };
    const std::string clip(clipboardSize, 'c');
    auto fullClip = [&] {
        std::memcpy(editor.clipboard.bytes, clip.data(), clip.size());
        editor.clipboard.count = static_cast<int16_t>(clip.size());
        editor.clipboard.anchor = noAnchor;
    };
    auto paletteAt = [](int16_t start) {
        return [start] {
            editor.paletteStart = start;
            drawPalette(editor, start);
        };
    };
    const HanziCode pick = codeOfGlyph(700);
    const CommandCode twoByte = packCharacter(pick);
    const BenchCommand commands[] = {
        {"Save (-20), Ctrl-Z (26): leave the loop", menuSave, ""},
        {"Quit (-19), Esc (27): leave the loop", menuQuit, ""},
        {"Search (-18) for a character that is not there", menuSearch, "text Q\n"},
        {"Jump (-17) to the start ('0')", menuJump, "text 0\n"},
        {"Jump (-17) to the middle ('5')", menuJump, "text 5\n"},
        {"Jump (-17) to the end (':')", menuJump, "text :\n"},
        {"Left (-16)", menuLeft, ""},
        {"Right (-15)", menuRight, ""},
        {"Up (-14)", menuUp, ""},
        {"Down (-13)", menuDown, ""},
        {"Home (-12)", menuHome, ""},
        {"End (-11)", menuEnd, ""},
        {"Pgup (-10)", menuPgup, ""},
        {"Pgdn (-9)", menuPgdn, ""},
        {"Del (-8)", menuDel, ""},
        {"Copy (-7)", menuCopy, ""},
        {"Paste (-6) of a full clip (200 bytes)", menuPaste, "", clipboardSize, fullClip},
        {"Cprev (-3), Ctrl-R (18)", menuCprev, "", 0, paletteAt(palettePage)},
        {"Cnext (-2), Ctrl-F (6)", menuCnext, "", 0, paletteAt(0)},
        {"Backspace (8)", keyBackspace, ""},
        {"Enter (13): insert a line end", keyEnter, "", 1},
        {"a typed character (32..255)", 'a', "", 1},
        {"a two-byte character (a palette pick)", twoByte, "", 2},
        {"a click in the text, top row (1)", textClickCode, "click 40 110\n"},
        {"a click in the text, bottom row (1)", textClickCode, "click 40 450\n"},
    };

    std::printf("text: %d bytes; screen: %d rows; renderer: %s; %d runs a case\n", textCapacity, editor.rowCount,
                editor.renderer == Renderer::image ? "image" : "pixel", runs);
    std::printf("%-50s %10s %10s  %s\n", "command (with its turn's redraw)", "median us", "worst us", "where the worst was");
    double highestMedian = -1, itsWorst = 0;
    const char* highestName = "";
    for (const BenchCommand& command : commands) {
        // A command that reads input gets a script with its keys for every run.
        if (!command.script.empty())
            enterGraphics(folder, repeated(command.script, runs * static_cast<int>(std::size(texts) * std::size(places))));
        Worst worst;
        std::vector<double> times;
        for (const BenchText& text : texts) {
            for (Place place : places) {
                double us = timeCommand(command, text.bytes, place, times);
                if (us > worst.us)
                    worst = Worst{us, std::string(text.name) + ", " + placeNames[static_cast<int>(place)]};
            }
        }
        if (!command.script.empty()) enterGraphics(folder, "");
        const double middle = median(times);
        std::printf("%-50s %10.1f %10.1f  %s\n", command.name, middle, worst.us, worst.where.c_str());
        if (middle > highestMedian) {
            highestMedian = middle;
            itsWorst = worst.us;
            highestName = command.name;
        }
    }
    std::printf("highest median of an editing command: %s, %.1f us (worst run %.1f us): %s the %.0f us target\n",
                highestName, highestMedian, itsWorst, highestMedian < targetUs ? "within" : "OVER", targetUs);

    std::printf("\nprinting reads the screen back pixel by pixel by design (to /dev/null), each text once:\n");
    for (const BenchText& text : texts) {
        setText(text.bytes);
        auto begin = Clock::now();
        dispatchCommand(editor, menuHpjet);
        finishTurn();
        double pcl = elapsedUs(begin);
        setText(text.bytes);
        begin = Clock::now();
        dispatchCommand(editor, menuEpson);
        finishTurn();
        double epson = elapsedUs(begin);
        std::printf("%-50s %10.0f us Hpjet, %.0f us Epson\n", text.name, pcl, epson);
    }

    // Save leaves the loop at once; the file is written after it, with an
    // fsync, so its time is the disk's as much as ours.
    setText(texts[0].bytes);
    std::string saved = folder + "/bench.txt";
    auto begin = Clock::now();
    SaveOutcome outcome = saveTextFile(editor, saved.c_str());
    std::printf("\n%-50s %10.0f us%s\n", "writing the file after Save (fsync included)", elapsedUs(begin),
                outcome.saved ? "" : " (failed)");

    closegraph();
    closeFont(editor.font);
    ::unlink(saved.c_str());
    ::unlink((folder + "/keys.txt").c_str());
    ::rmdir(folder.c_str());
    return 0;
}
