/*
 * Runs a printer module on fixture input, turns the bytes it wrote back into pictures of dots, and
 * builds the pictures to compare them with. Epson, PCL and receipt streams are split into
 * commands, which a cursor checks in order against their exact bytes; the text stream is read byte
 * by byte. A decoder stops at the first mismatch and reports it through ok and error, so look at
 * ok before the lines. The expected picture comes from referenceLine and then asPrinted, which
 * applies what the given printer changes.
 */
#include "print_support.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "font/ascii_font.h"
#include "pages/printer_commands.h"
#include "tests/support/run_program.h"

// infoOf indexes this table by the enumerator's value, so the entries must stand in the order of
// Printer.
const PrinterInfo printers[3] = {
    {Printer::epson, "hzepson", &epsonOutput, 8},
    {Printer::pcl, "hzpcl", &pclOutput, 1},
    {Printer::text, "hztext", &textOutput, 8},
};

const PrinterInfo& infoOf(Printer p) { return printers[static_cast<int>(p)]; }

const Bitmap fixtureGlyph0 = {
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

// Holds the byte 26 (00011010) in both directions: down column 0 in rows 0 to 7, and across the
// first eight dots of row 10. Row 12 has near misses, 154 and 58. This exercises the change that
// asPrinted makes for epson and pcl.
const Bitmap fixtureGlyph1 = {
    "................",
    "................",
    "................",
    "#...............",
    "#...............",
    "................",
    "#...............",
    "................",
    "................",
    "................",
    "...##.#.........",
    "................",
    "#..##.#...###.#.",
    "................",
    "................",
    "................",
};

const Bitmap fixtureGlyph160 = {
    "................",
    "...........#....",
    "...........##...",
    "...........###..",
    "###############.",
    "...........###..",
    "...........##...",
    "...........#....",
    "#...............",
    "##..............",
    "#.#.............",
    "#..#............",
    "#...#...........",
    "#....#..........",
    "#.....#.........",
    "#######.........",
};

// Only the first two rows have bytes in the fixture font, ff 00 and 81 18; the other fourteen are
// expected blank. Change these rows together with the bytes in fixtureFontBytes.
const Bitmap fixtureGlyph162 = {
    "########........",
    "#......#...##...",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
};

namespace {

const Bitmap blankGlyph(16, std::string(16, '.'));

// A glyph takes 32 bytes, two for each row, with the leftmost dot in the high bit. Row 10, column
// 3 of glyph 1 is byte 32 + 20 + 0 = 52, mask 0x10. Bits are only ever set, so the font must start
// zeroed and already reach past the glyph.
void putGlyph(std::string& font, int index, const Bitmap& rows) {
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            if (rows[r][c] == '#') font[32 * index + 2 * r + c / 8] |= static_cast<char>(0x80 >> (c % 8));
}

// Moves at only on a match, so after a failure it still points to the offending byte for the error
// message.
bool take(const std::string& s, size_t& at, const std::string& expected) {
    if (s.compare(at, expected.size(), expected) != 0) return false;
    at += expected.size();
    return true;
}

// Works on a copy and keeps the lines decoded so far, so a failed result can still have lines in
// it.
Decoded failed(Decoded d, const std::string& why, size_t at) {
    d.ok = false;
    d.error = why + " at byte " + std::to_string(at);
    return d;
}

// The commands of a whole stream, their data copied, or the reader's fault.
struct StreamCommands {
    std::vector<PrinterCommand> commands;
    std::vector<std::string> data;  // data[i] of commands[i]
    StreamFault fault;
};

// Every command adds one entry to both vectors, an empty string where it has no data, which keeps
// their indexes in step. When data is present, the command's value is its length in bytes.
StreamCommands commandsOf(const std::string& s) {
    StreamCommands read;
    CommandReader reader;
    readCommands(reader, reinterpret_cast<const uint8_t*>(s.data()), s.size(), [&](const PrinterCommand& c) {
        read.commands.push_back(c);
        read.data.emplace_back(c.data ? std::string(reinterpret_cast<const char*>(c.data), static_cast<size_t>(c.value))
                                      : std::string());
        return true;
    });
    // The fault is copied only after this call, so that one found at the end of the stream is
    // included.
    endCommands(reader);
    read.fault = reader.fault;
    return read;
}

// A cursor over the commands of a stream, checking each against the exact
// bytes the module writes for it (its head, without its data).
struct CommandCursor {
    // Both members are references: the stream and its commands must outlive the cursor.
    const std::string& stream;
    const StreamCommands& read;
    size_t next = 0;
    bool atEnd() const { return next == read.commands.size(); }
    // Needs a command to be left; check atEnd or next first.
    const PrinterCommand& peek() const { return read.commands[next]; }
    size_t offset() const { return atEnd() ? stream.size() : static_cast<size_t>(peek().offset); }
    // Steps forward only if both the kind and the exact head bytes agree, so a caller can try an
    // optional command and go on if it is absent. The head is the command's size less its data: a
    // PCL row of 7 data bytes is 12 bytes long, of which the first 5, ESC * b 7 W, are compared.
    bool take(CommandKind kind, const std::string& head) {
        if (atEnd() || peek().kind != kind) return false;
        const PrinterCommand& c = peek();
        const size_t headSize = c.size - (c.data ? static_cast<size_t>(c.value) : 0);
        if (stream.compare(static_cast<size_t>(c.offset), headSize, head) != 0 || headSize != head.size()) return false;
        ++next;
        return true;
    }
    // Belongs to the command just taken, so it may be called only after a successful take.
    const std::string& lastData() const { return read.data[next - 1]; }
};

// Each line is an optional form feed, a line feed and two passes of eight dot rows, one data byte
// for each column. The width is counted in dots.
Decoded decodeEpson(const std::string& s) {
    Decoded d;
    const StreamCommands read = commandsOf(s);
    if (read.fault.found) return failed(d, read.fault.what, static_cast<size_t>(read.fault.offset));
    CommandCursor at{s, read};
    // The literal is split because a hex escape swallows every hex digit after it: the 3 would
    // otherwise become part of the escape.
    if (!at.take(CommandKind::epsonLineSpacing, "\x1b" "3\x18") || !at.take(CommandKind::epsonCarriageReturn, "\r"))
        return failed(d, "no prologue", 0);
    if (read.commands.empty() || read.commands.back().kind != CommandKind::pageEject)
        return failed(d, "no epilogue", s.size());
    // Leaves the closing page eject out of the loop, which would otherwise take it for the form
    // feed of another line.
    const size_t end = read.commands.size() - 1;
    while (at.next < end) {
        DecodedLine line;
        if (at.take(CommandKind::pageEject, "\x0c")) line.formFeed = true;
        if (!at.take(CommandKind::epsonLineFeed, "\n")) return failed(d, "no line feed", at.offset());
        std::string pass[2];
        for (int p = 0; p < 2; ++p) {
            if (!at.take(CommandKind::epsonTab, "\t") || at.next >= end || at.peek().kind != CommandKind::epsonBitImageColumns)
                return failed(d, "no pass header", at.offset());
            const int n = at.peek().value;
            if (p == 1 && n != line.width) return failed(d, "passes of different widths", at.offset());
            // The column count goes low byte first: 300 columns give 44 and 1. Rebuilding the head
            // from the value that was read also checks that the module wrote it in exactly this
            // form.
            const std::string head = std::string("\x1bL", 2) + static_cast<char>(n % 256) + static_cast<char>(n / 256);
            if (!at.take(CommandKind::epsonBitImageColumns, head)) return failed(d, "bad pass header", at.offset());
            line.width = n;
            pass[p] = at.lastData();
            if (!at.take(CommandKind::epsonCarriageReturn, "\r") || !at.take(CommandKind::epsonLineFeed, "\n"))
                return failed(d, "no CR LF after a pass", at.offset());
        }
        line.rows.assign(16, std::string(static_cast<size_t>(line.width), '.'));
        // Pass 0 holds rows 0 to 7 and pass 1 rows 8 to 15, the top dot in the high bit. Row 10 is
        // therefore mask 0x20 of pass 1.
        for (int r = 0; r < 16; ++r)
            for (int x = 0; x < line.width; ++x)
                if (static_cast<uint8_t>(pass[r / 8][x]) & (0x80 >> (r % 8))) line.rows[r][x] = '#';
        d.lines.push_back(line);
    }
    d.ok = true;
    return d;
}

// Each line is an optional form feed, eight empty rows as spacing and sixteen rows of dots. The
// width is counted in bytes here, not in dots as for epson.
Decoded decodePcl(const std::string& s) {
    Decoded d;
    const StreamCommands read = commandsOf(s);
    if (read.fault.found) return failed(d, read.fault.what, static_cast<size_t>(read.fault.offset));
    CommandCursor at{s, read};
    if (!at.take(CommandKind::pclRasterResolution, "\x1b*t100R") || !at.take(CommandKind::pclStartRaster, "\x1b*r0A"))
        return failed(d, "no prologue", 0);
    const size_t n = read.commands.size();
    // Fewer than four commands could not hold the two of the prologue and the two of the epilogue
    // apart. Comparing up to the end of the stream also rejects anything after the reset. The
    // literal is split since E is a hex digit.
    if (n < 4 || read.commands[n - 2].kind != CommandKind::pclRasterEnd || read.commands[n - 1].kind != CommandKind::pclPrinterReset ||
        s.compare(static_cast<size_t>(read.commands[n - 2].offset), std::string::npos, "\x1b*rB\x1b" "E") != 0)
        return failed(d, "no epilogue", s.size());
    const size_t end = n - 2;
    while (at.next < end) {
        DecodedLine line;
        if (at.take(CommandKind::pageEject, "\x0c")) line.formFeed = true;
        for (int i = 0; i < 8; ++i)
            if (!at.take(CommandKind::pclRasterRow, "\x1b*b0W")) return failed(d, "no spacing row", at.offset());
        line.rows.assign(16, "");
        for (int r = 0; r < 16; ++r) {
            if (at.next >= end || at.peek().kind != CommandKind::pclRasterRow) return failed(d, "no row header", at.offset());
            const int m = at.peek().value;
            if (!at.take(CommandKind::pclRasterRow, "\x1b*b" + std::to_string(m) + "W"))
                return failed(d, "bad row header", at.offset());
            // A row's count includes six margin bytes: 26 means a width of 20, or 160 dots. The
            // first row sets the width and the other fifteen must repeat it.
            if (m < 6 || (r > 0 && m - 6 != line.width)) return failed(d, "bad row length", at.offset());
            line.width = m - 6;
            const std::string& row = at.lastData();
            if (row.compare(0, 6, std::string(6, '\0')) != 0) return failed(d, "margin not blank", at.offset());
            for (int b = 0; b < line.width; ++b)
                for (int k = 0; k < 8; ++k) line.rows[r] += (static_cast<uint8_t>(row[6 + b]) & (0x80 >> k)) ? '#' : '.';
        }
        d.lines.push_back(line);
    }
    d.ok = true;
    return d;
}

// Reads plain bytes without the command reader. Each line is an optional form feed, a line feed
// and sixteen rows ending in CR LF, where byte 178 is ink and a space is paper.
Decoded decodeText(const std::string& s) {
    Decoded d;
    size_t at = 0;
    if (!take(s, at, "\r\n")) return failed(d, "no prologue", at);
    // With fewer than four bytes, the prologue and the epilogue would be the same CR LF or
    // overlap.
    if (s.size() < 4 || s.compare(s.size() - 2, 2, "\r\n") != 0) return failed(d, "no epilogue", s.size());
    size_t end = s.size() - 2;
    while (at < end) {
        DecodedLine line;
        if (s[at] == '\x0c') {
            line.formFeed = true;
            ++at;
        }
        if (!take(s, at, "\n")) return failed(d, "no line feed", at);
        for (int r = 0; r < 16; ++r) {
            std::string row;
            while (at < end && s[at] != '\r') {
                uint8_t b = static_cast<uint8_t>(s[at++]);
                if (b != 178 && b != ' ') return failed(d, "not a pixel character", at - 1);
                row += b == 178 ? '#' : '.';
            }
            if (!take(s, at, "\r\n")) return failed(d, "no CR LF after a row", at);
            if (r > 0 && row.size() != line.rows[0].size()) return failed(d, "rows of different lengths", at);
            line.rows.push_back(row);
        }
        // The printed rows lack the first dot of the line, as in asPrinted, so one is added back:
        // 15 characters mean a width of 16. Empty rows stay at width 0.
        line.width = line.rows[0].empty() ? 0 : static_cast<int>(line.rows[0].size()) + 1;
        d.lines.push_back(line);
    }
    d.ok = true;
    return d;
}

void appendArgs(std::vector<std::string>& to, const std::vector<std::string>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// Closes a memory stream; only then are its buffer and size final.
std::string readAll(FILE* stream, char*& buffer, size_t& size) {
    // Buffer and size come in by reference because closing the stream may still change them;
    // values copied earlier could be stale.
    std::fclose(stream);
    std::string text(buffer, size);
    // A buffer from open_memstream belongs to the caller, who has to free it after the close.
    std::free(buffer);
    return text;
}

}  // namespace

std::string fixtureFontBytes() {
    // Zero bytes are blank dots, so each glyph not put in below prints as empty paper.
    std::string font(static_cast<size_t>(32 * fixtureGlyphCount), '\0');
    putGlyph(font, 0, fixtureGlyph0);
    putGlyph(font, 1, fixtureGlyph1);
    putGlyph(font, 160, fixtureGlyph160);
    // These bytes fall on glyph 162 only while fixtureGlyphCount is 162. The explicit length is
    // needed because the second byte is zero, which would end a plain literal.
    font += std::string("\xff\x00\x81\x18", 4);  // glyph 162, cut after two rows
    return font;
}

// The expected picture for each index of the fixture font, in the form that referenceLine takes as
// glyphOf.
Bitmap fixtureGlyph(int index) {
    switch (index) {
    case 0: return fixtureGlyph0;
    case 1: return fixtureGlyph1;
    case 160: return fixtureGlyph160;
    case 162: return fixtureGlyph162;
    default: return blankGlyph;
    }
}

// The reverse of putGlyph for a single glyph: two bytes a row, high bit leftmost.
Bitmap glyphBitmap(const uint8_t glyph[32]) {
    Bitmap rows(16, std::string(16, '.'));
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            if (glyph[2 * r + c / 8] & (0x80 >> (c % 8))) rows[r][c] = '#';
    return rows;
}

// Builds the ideal line by appending each character on the right of all sixteen rows. A byte with
// its high bit set forms a pair with the next one and adds 16 dots; any other byte adds 8.
Bitmap referenceLine(const std::string& text, Bitmap (*glyphOf)(int index)) {
    Bitmap rows(16);
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<uint8_t>(text[i]);
        if (c & 0x80) {
            GlyphIndex g = glyphIndexOf(c, static_cast<uint8_t>(text[++i]));
            // A negative index means the pair has no glyph; it still takes up 16 blank dots, so
            // what follows keeps its place.
            Bitmap glyph = g < 0 ? blankGlyph : glyphOf(g);
            for (int r = 0; r < 16; ++r) rows[r] += glyph[r];
            continue;
        }
        for (int r = 0; r < 16; ++r) {
            // ASCII shapes are eight rows high and sit in the lower half of the line. For 'A',
            // code 65, row 8 reads asciiFont[520] and row 15 reads asciiFont[527].
            uint8_t shape = r < 8 ? 0 : asciiFont[8 * c + r - 8];
            for (int k = 0; k < 8; ++k) rows[r] += (shape & (0x80 >> k)) ? '#' : '.';
        }
    }
    return rows;
}

// Turns the ideal dots into those the printer's stream really carries, so that the result can be
// compared with the decoded rows. The rows must not be an empty vector, since the width is read
// from the first.
Bitmap asPrinted(Printer printer, Bitmap rows) {
    const size_t width = rows[0].size();
    switch (printer) {
    case Printer::epson:
        // A pass column of dots 00011010 (top first) gets its bottom dot.
        for (int pass = 0; pass < 2; ++pass)
            for (size_t x = 0; x < width; ++x) {
                // Column 0 of fixtureGlyph1 has ink in rows 3, 4 and 6, which gives 16 + 8 + 2 =
                // 26, so row 7 is inked as well and the byte becomes 27.
                int byte = 0;
                for (int r = 0; r < 8; ++r) byte = byte << 1 | (rows[8 * pass + r][x] == '#');
                if (byte == 26) rows[8 * pass + 7][x] = '#';
            }
        break;
    case Printer::pcl:
        // The same change, but across: pcl packs eight neighbouring dots of a row into a byte. Row
        // 10 of fixtureGlyph1 starts with 26 and gains a dot in column 7.
        for (auto& row : rows)
            for (size_t b = 0; b + 8 <= width; b += 8) {
                int byte = 0;
                for (size_t k = 0; k < 8; ++k) byte = byte << 1 | (row[b + k] == '#');
                if (byte == 26) row[b + 7] = '#';
            }
        break;
    case Printer::text:
        // The text stream leaves out the first dot of each row; an empty row has none to drop.
        for (auto& row : rows) row.erase(0, row.empty() ? 0 : 1);
        break;
    }
    return rows;
}

// Each line is one raster image followed by a paper feed. The image is shrunk back by scale, after
// checking that every dot was really enlarged to a square of scale by scale dots.
DecodedReceipt decodeReceipt(const std::string& s, int scale) {
    DecodedReceipt d;
    auto failedAt = [&](const std::string& why, size_t at) {
        d.ok = false;
        d.error = why + " at byte " + std::to_string(at);
        return d;
    };
    const StreamCommands read = commandsOf(s);
    if (read.fault.found) return failedAt(read.fault.what, static_cast<size_t>(read.fault.offset));
    CommandCursor at{s, read};
    if (!at.take(CommandKind::escposReset, "\x1b@")) return failedAt("no prologue", 0);
    const std::string spacing = "\x1bJ" + std::string(1, static_cast<char>(4 * scale));
    // The feed is a single byte, so 60 * scale fits only up to scale 4, where it is 240.
    const std::string endFeed = "\x1bJ" + std::string(1, static_cast<char>(60 * scale));
    const std::string cut = std::string("\x1dV\x42\0", 4);
    // Seven bytes are the three of the feed and the four of the cut.
    if (s.size() < endFeed.size() + cut.size() || s.compare(s.size() - 7, 7, endFeed + cut) != 0)
        return failedAt("no end feed and cut", s.size());
    // The closing feed and cut are the last two commands and belong to no line.
    const size_t end = read.commands.size() - 2;
    const int rows = 16 * scale;
    while (at.next < end) {
        if (at.peek().kind != CommandKind::escposRaster) return failedAt("no raster image", at.offset());
        const int rowBytes = at.peek().rowBytes;
        // The first image sets the roll's width, and every later one must match it.
        if (d.rollDots == 0) d.rollDots = 8 * rowBytes;
        if (8 * rowBytes != d.rollDots) return failedAt("images of different widths", at.offset());
        // Both sizes go low byte first, the width in bytes and the height in dots: 72 bytes a row
        // at scale 2 give 72, 0, 32, 0.
        const std::string head = "\x1dv0" + std::string(1, '\0') + static_cast<char>(rowBytes % 256) +
                                 static_cast<char>(rowBytes / 256) + static_cast<char>(rows % 256) +
                                 static_cast<char>(rows / 256);
        if (!at.take(CommandKind::escposRaster, head)) return failedAt("bad raster header", at.offset());
        const std::string image = at.lastData();
        if (!at.take(CommandKind::escposPaperFeed, spacing)) return failedAt("no line spacing", at.offset());
        // The leftmost dot is the high bit: x = 10 is byte 1 of its row, shifted right by 5.
        auto ink = [&](int x, int y) { return (static_cast<uint8_t>(image[static_cast<size_t>(y * rowBytes + x / 8)]) >> (7 - x % 8)) & 1; };
        // Rounds down, and the dots left over at the right edge must be blank. With 512 dots at
        // scale 3 there are 170 squares, and dots 510 and 511 carry no ink.
        const int across = d.rollDots / scale;
        Bitmap line(16, std::string(static_cast<size_t>(across), '.'));
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < d.rollDots; ++x) {
                const bool inSquare = x < across * scale;
                // Each dot is compared with the top left dot of its own square: at scale 3, x = 7
                // looks at x = 6.
                const bool expected = inSquare && ink(x - x % scale, y - y % scale);
                if (ink(x, y) != expected) return failedAt("a dot that breaks its square", static_cast<size_t>(y));
                if (inSquare && expected) line[static_cast<size_t>(y / scale)][static_cast<size_t>(x / scale)] = '#';
            }
        d.lines.push_back(line);
    }
    d.ok = true;
    return d;
}

Decoded decode(Printer printer, const std::string& stream) {
    switch (printer) {
    case Printer::epson: return decodeEpson(stream);
    case Printer::pcl: return decodePcl(stream);
    case Printer::text: return decodeText(stream);
    }
    return {};
}

// Puts the page breaks and widths into one short string for a test to compare: a line of width
// 160, then one of width 80 after a form feed, gives "160 F80". The unit of the width depends on
// the printer.
std::string lineSummary(const Decoded& decoded) {
    if (!decoded.ok) return "undecodable: " + decoded.error;
    std::string summary;
    for (const auto& line : decoded.lines) {
        if (!summary.empty()) summary += ' ';
        if (line.formFeed) summary += 'F';
        summary += std::to_string(line.width);
    }
    return summary;
}

RunResult runInProcess(Printer printer, const std::vector<std::string>& args) {
    return runInProcess(*infoOf(printer).module, args);
}

RunResult runInProcess(const OutputModule& module, const std::vector<std::string>& args) {
    // The arguments start with a program name, as in main, so the module finds its options from
    // index 1.
    std::vector<std::string> all = {"hz"};
    appendArgs(all, args);
    // The pointers lead into the strings of all, which must not be changed or moved until
    // runPrinter returns. The closing null is not part of the count.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    char* consoleBuffer = nullptr;
    char* errorBuffer = nullptr;
    size_t consoleSize = 0, errorSize = 0;
    FILE* console = open_memstream(&consoleBuffer, &consoleSize);
    FILE* errors = open_memstream(&errorBuffer, &errorSize);
    RunResult result;
    result.status = runPrinter(module, static_cast<int>(all.size()), argv.data(), console, errors);
    // Each stream is closed here before its text is used, since output may still be buffered in
    // it.
    result.out = readAll(console, consoleBuffer, consoleSize);
    result.err = readAll(errors, errorBuffer, errorSize);
    return result;
}

// Writes the input and the fixture font to a scratch folder and runs the module on them in this
// process. The given options come after the font and output options and before the input file;
// output may be null if the printed bytes are not wanted.
RunResult printText(Printer printer, const std::string& input, const std::vector<std::string>& options,
                    std::string* output) {
    ScratchFolder dir;
    writeFile(dir.path("in.txt"), input);
    writeFile(dir.path("font.16"), fixtureFontBytes());
    std::vector<std::string> args = {"-f" + dir.path("font.16"), "-o" + dir.path("out")};
    appendArgs(args, options);
    args.push_back(dir.path("in.txt"));
    RunResult result = runInProcess(printer, args);
    if (output) *output = readFile(dir.path("out"));
    return result;
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, const std::string& cwd) {
    std::vector<std::string> all = {program};
    appendArgs(all, args);
    RunOptions options;
    options.folder = cwd;
    // Comes first, so that an HZ_PRINTER given in env is added after it.
    options.environment.emplace_back("HZ_PRINTER", std::nullopt);
    for (const auto& [name, value] : env)
        options.environment.emplace_back(name, value.empty() ? std::nullopt : std::optional<std::string>(value));
    // An empty value is passed on as no value at all, so a test cannot hand the program a variable
    // set to an empty string.
    options.timeoutMs = 60000;  // a safety net against a child that hangs, not a measure of speed
    ProgramRun run = ::runProgram(all, options);
    // ADD_FAILURE marks the test as failed without leaving the function, so the caller gets a
    // result in either case.
    if (!run.started) ADD_FAILURE() << program << " could not be started";
    else if (!run.finished) ADD_FAILURE() << program << " did not end";
    return resultOf(run);
}
