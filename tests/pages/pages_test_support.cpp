/*
 * Builds the expected picture of a printed page and reads the real one back, so that tests can
 * compare the two as rows of '#' and '.'. On the expected side, textLine draws from the same two
 * glyphs that fixtureFont packs into font bytes, and place puts the result on a blankSheet. On the
 * actual side, pdftoppm or convert writes a PBM file, readPbm parses it and dotsOf reduces its
 * pixels to printer dots. Both sides meet in firstDifference. The external programs run through
 * runTool, which records a test failure but still returns, so callers must cope with empty
 * results.
 */
#include "pages_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "font/ascii_font.h"

namespace {

// The frame inks all four edges, so a glyph placed one dot off shows up in a comparison, and the
// uneven inside tells a mirrored glyph from a correct one.
const Bitmap glyph0 = {
    "################",
    "#..............#",
    "#.###......#...#",
    "#.#........##..#",
    "#.##.......###.#",
    "#.#........##..#",
    "#.#........#...#",
    "#..............#",
    "#......##......#",
    "#.....####.....#",
    "#....#....#....#",
    "#...#......#...#",
    "#..#........#..#",
    "#.#..........#.#",
    "##............##",
    "################",
};

// The last two rows alternate single dots, starting with ink in one and without it in the other,
// so bits reversed within a byte change the picture.
const Bitmap glyph1 = {
    "................",
    "..##........##..",
    "..##........##..",
    "................",
    "......####......",
    ".....#....#.....",
    "....#......#....",
    "...#........#...",
    "..#..........#..",
    ".#............#.",
    "#..............#",
    "................",
    "...##########...",
    "................",
    "#.#.#.#.#.#.#.#.",
    ".#.#.#.#.#.#.#.#",
};

constexpr int fixtureGlyphs = 94;  // the first row of symbols: A1 A1 to A1 FE

// A PBM file (P4): rows of bits, 1 for ink, the leftmost pixel in bit 7.
struct Raster {
    int width = 0, height = 0;
    size_t rowBytes = 0;
    std::string bits;
    // No bounds check: x and y must lie inside the raster. Pixel 10 of a row is in byte 1, shifted
    // right by 5.
    bool ink(int x, int y) const {
        return (static_cast<uint8_t>(bits[static_cast<size_t>(y) * rowBytes + x / 8]) >> (7 - x % 8)) & 1;
    }
};

// Returns an empty Raster when the magic is not P4 or when there are fewer bytes than the header's
// size calls for.
Raster readPbm(const std::string& bytes) {
    Raster r;
    std::istringstream in(bytes);
    std::string magic;
    in >> magic;
    if (magic != "P4") return r;
    auto number = [&]() {
        in >> std::ws;
        // Comment lines may stand before a number in the header and are dropped whole.
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
        int n = 0;
        in >> n;
        return n;
    };
    r.width = number();
    r.height = number();
    // Exactly one byte is taken, since skipping all white space would also eat raster bytes that
    // happen to equal a space or a newline.
    in.get();  // the one white space after the header
    // Each row is padded to a whole byte: 850 pixels take 107 bytes.
    r.rowBytes = static_cast<size_t>((r.width + 7) / 8);
    r.bits = bytes.substr(static_cast<size_t>(in.tellg()));
    if (r.bits.size() < r.rowBytes * static_cast<size_t>(r.height)) return Raster{};
    return r;
}

// Samples one pixel at the middle of each cell, which keeps clear of ragged dot edges. With cells
// 4 pixels across, dot 1 is read at pixel 6. Pixels left over at the right or bottom that fill no
// whole cell are ignored.
Bitmap dotsOf(const Raster& r, int across, int down) {
    Bitmap dots(static_cast<size_t>(r.height / down), std::string(static_cast<size_t>(r.width / across), '.'));
    for (size_t y = 0; y < dots.size(); ++y)
        for (size_t x = 0; x < dots[y].size(); ++x)
            if (r.ink(static_cast<int>(x) * across + across / 2, static_cast<int>(y) * down + down / 2)) dots[y][x] = '#';
    return dots;
}

std::string toolPath(const std::string& name) {
    std::string path = findOnPath(name);
    if (path.empty()) ADD_FAILURE() << name << " is not on the PATH (tools/install-deps installs it)";
    return path;
}

}  // namespace

std::string fixtureFont() {
    // A glyph is 16 rows of 2 bytes, 32 in all, with the leftmost dot in the high bit. Row 3,
    // column 10 of glyph 1 lands in byte 32 + 6 + 1 = 39 as 0x20.
    std::string font(static_cast<size_t>(32 * fixtureGlyphs), '\0');
    const Bitmap* glyphs[] = {&glyph0, &glyph1};
    for (int g = 0; g < 2; ++g)
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                if ((*glyphs[g])[r][c] == '#') font[32 * g + 2 * r + c / 8] |= static_cast<char>(0x80 >> (c % 8));
    return font;
}

Bitmap textLine(const std::string& text) {
    Bitmap rows(16);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        // A byte with its high bit set consumes the next one too, so the pair adds 16 columns and
        // an ASCII byte 8.
        if (c & 0x80) {
            const auto trail = static_cast<uint8_t>(text[++i]);
            const Bitmap blank(16, std::string(16, '.'));
            const Bitmap& glyph = c == 0xA1 && trail == 0xA1 ? glyph0 : c == 0xA1 && trail == 0xA2 ? glyph1 : blank;
            for (int r = 0; r < 16; ++r) rows[r] += glyph[r];
            continue;
        }
        for (int r = 0; r < 16; ++r) {
            // The upper 8 rows stay blank; for 'H' (72), row 8 reads byte 576 of the font, its
            // first.
            const uint8_t shape = r < 8 ? 0 : asciiFont[8 * c + r - 8];
            for (int k = 0; k < 8; ++k) rows[r] += (shape & (0x80 >> k)) ? '#' : '.';
        }
    }
    return rows;
}

Bitmap blankSheet(int width, int height) {
    return Bitmap(static_cast<size_t>(height), std::string(static_cast<size_t>(width), '.'));
}

// Only ink is copied, so blank dots never erase what is already there. The ink must fit on the
// sheet, as nothing is clipped.
void place(Bitmap& sheet, const Bitmap& what, int x, int y) {
    for (size_t r = 0; r < what.size(); ++r)
        for (size_t c = 0; c < what[r].size(); ++c)
            if (what[r][c] == '#') sheet[y + r][x + c] = '#';
}

std::string firstDifference(const Bitmap& expected, const Bitmap& got) {
    if (expected.size() != got.size())
        return "rows: " + std::to_string(expected.size()) + " expected, " + std::to_string(got.size()) + " got";
    for (size_t y = 0; y < expected.size(); ++y) {
        if (expected[y] == got[y]) continue;
        if (expected[y].size() != got[y].size()) return "row " + std::to_string(y) + " has another width";
        // This ends inside the row because the two rows have equal length and are known to differ.
        size_t x = 0;
        while (expected[y][x] == got[y][x]) ++x;
        const size_t from = x < 8 ? 0 : x - 8;
        return "row " + std::to_string(y) + ", dot " + std::to_string(x) + ": expected " +
               expected[y].substr(from, 40) + ", got " + got[y].substr(from, 40);
    }
    return "";
}

ProgramRun runTool(const std::vector<std::string>& args, const RunOptions& options) {
    RunOptions o = options;
    o.environment.emplace_back("HZ_PRINTER", std::nullopt);
    o.environment.emplace_back("HZ_PRINT_AS", std::nullopt);
    ProgramRun run = runProgram(args, o);
    if (!run.started) ADD_FAILURE() << args[0] << " could not be started";
    else if (!run.finished) ADD_FAILURE() << args[0] << " did not end";
    return run;
}

std::string binPath(const std::string& program) { return std::string(HZ_BIN_DIR "/") + program; }

PdfInfo pdfInfo(const std::string& pdf) {
    PdfInfo info;
    ProgramRun run = runTool({toolPath("pdfinfo"), pdf});
    // On failure the page count stays -1, which matches no real document.
    if (run.exitStatus != 0) return info;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Pages:", 0) == 0) info.pages = std::stoi(line.substr(6));
        if (line.rfind("Page size:", 0) == 0)
            std::sscanf(line.c_str() + 10, "%lf x %lf", &info.widthPoints, &info.heightPoints);
    }
    return info;
}

namespace {

Raster pdfRaster(const std::string& pdf, int page, int dpi) {
    const std::string prefix = pdf + "-page";
    const std::string n = std::to_string(page);
    // Limiting the run to one page with -singlefile keeps the page number out of the output name,
    // so the file is exactly the prefix plus ".pbm".
    ProgramRun run = runTool({toolPath("pdftoppm"), "-mono", "-r", std::to_string(dpi), "-f", n, "-l", n, "-singlefile",
                              pdf, prefix});
    if (run.exitStatus != 0) {
        ADD_FAILURE() << "pdftoppm: " << run.err;
        return {};
    }
    Raster raster = readPbm(readFile(prefix + ".pbm"));
    std::filesystem::remove(prefix + ".pbm");
    return raster;
}

}  // namespace

Bitmap pdfDots(const std::string& pdf, int page, int dpi, int across, int down) {
    return dotsOf(pdfRaster(pdf, page, dpi), across, down);
}

std::pair<int, int> pdfFirstInk(const std::string& pdf, int page, int dpi) {
    Raster r = pdfRaster(pdf, page, dpi);
    int top = -1, left = -1;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            // A zero byte holds no ink, so its 8 pixels are skipped: x goes from 16 to 23 and the
            // loop's increment moves it to 24.
            if (r.bits[static_cast<size_t>(y) * r.rowBytes + x / 8] == 0) {
                x += 7 - x % 8;
                continue;
            }
            if (!r.ink(x, y)) continue;
            if (top < 0) top = y;
            // The leftmost ink may be in any row, so the scan covers the whole page, while top is
            // settled by the first ink found.
            if (left < 0 || x < left) left = x;
        }
    return {top, left};
}

Bitmap pngDots(const std::string& png, int across, int down, std::pair<int, int>* size) {
    const std::string pbm = png + ".pbm";
    ProgramRun run = runTool({toolPath("convert"), png, "pbm:" + pbm});
    if (run.exitStatus != 0) {
        ADD_FAILURE() << "convert: " << run.err;
        return {};
    }
    Raster raster = readPbm(readFile(pbm));
    std::filesystem::remove(pbm);
    // The size is that of the image before reduction to dots; it is left untouched if convert
    // fails.
    if (size) *size = {raster.width, raster.height};
    return dotsOf(raster, across, down);
}

bool waitForFile(const std::string& path, int limitMs) {
    constexpr int stepMs = 10;
    for (int waited = 0; waited < limitMs; waited += stepMs) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
    // One last look covers a file that appeared during the final sleep, and a limit of 0.
    return std::filesystem::exists(path);
}
