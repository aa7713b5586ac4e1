// Helpers of the pages tests (beside tests/support's scratch folders): a small font drawn here,
// the expected sheets drawn the plain way from it, and the pages of a PDF or
// PNG read back by other programs (poppler's pdfinfo and pdftoppm,
// ImageMagick's convert) at four times the printer's grid or more, each dot
// read at its centre.
#pragma once

#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

using Bitmap = std::vector<std::string>;  // rows of '#' (ink) and '.'

// The font of these tests: glyph 0 (A1 A1) and glyph 1 (A1 A2) as drawn in
// the .cpp, every other glyph of the file blank.
std::string fixtureFont();

// A line of text as the printers draw it: ASCII cells from the 8 x 8 font in
// the lower half of 8 columns, the two fixture glyphs 16 columns wide.
Bitmap textLine(const std::string& text);

Bitmap blankSheet(int width, int height);
void place(Bitmap& sheet, const Bitmap& what, int x, int y);

// "" when equal, else where and how they first differ.
std::string firstDifference(const Bitmap& expected, const Bitmap& got);

// A program of the suite or a tool on the PATH, run to its end.
ProgramRun runTool(const std::vector<std::string>& args, const RunOptions& options = {});
std::string binPath(const std::string& program);  // in the build's bin/

struct PdfInfo {
    int pages = -1;
    double widthPoints = 0, heightPoints = 0;
};
PdfInfo pdfInfo(const std::string& pdf);

// Page `page` (from 1) of a PDF, drawn by pdftoppm at `dpi` in black and
// white, its dots read at the centres of cells of `across` x `down` pixels.
Bitmap pdfDots(const std::string& pdf, int page, int dpi, int across, int down);

// A PNG read by ImageMagick, its dots read at the centres of cells of
// `across` x `down` pixels; `size` gets the image's pixels across and down.
Bitmap pngDots(const std::string& png, int across, int down, std::pair<int, int>* size = nullptr);

// The first ink of a page drawn at `dpi`: the topmost row and the leftmost
// column of its pixels (-1 when it has none).
std::pair<int, int> pdfFirstInk(const std::string& pdf, int page, int dpi);

// Waits until `path` exists, at most `limitMs` (a safety net for a program or
// a server that never gets there). Returns whether it does.
bool waitForFile(const std::string& path, int limitMs = 30000);
