// The batch printing driver shared by hzepson, hzpcl, hztext and hzescpos.
//
// Model: a text file of ASCII bytes and two-byte GB2312 characters is read
// character by character and rendered into a LineImage, the image of one printed line,
// 16 pixel rows high. ASCII characters come from the 8 x 8 `asciiFont`, in
// the lower half of an 8-pixel cell; Chinese characters are 16 x 16 glyphs of
// the font file. A line ends at a line feed, or just after the character that
// brings `lineWidth` to `maxcol` or beyond; the output module then writes it,
// with a form feed first when the page is full.
//
// Each program is this driver and one OutputModule, which owns the LineImage,
// fixes the unit `lineWidth` counts in, the bytes written, and the defaults.
// The driver keeps `lineWidth` and the page count; the module fills the
// image (its addAscii, addGlyph) and writes it (its flushLine). The reading
// loop, printLines (print/reading_loop.h), is compiled once for each module
// with those three built in, so a character costs no call through a pointer.
//
// The font is copied into memory once, at the start (font/ copyFont), and
// the module rearranges that private copy into the form it draws from, with
// whatever the printer must never receive already taken out: a glyph then
// costs one copy of its bytes, and another program that rewrites or cuts the
// font during the run cannot touch the print.
//
// The input is read in text mode (print/text_input.h): GB2312 bytes as they
// stand, a UTF-8 text as it was read, which the reading loop decodes, or a
// GB18030 or Big5 text converted to GB2312 codes block by block, as
// HZ_ENCODING and the text itself say.
//
// Order of a run (runPrinter): usage text when there is no argument; options;
// the `maxcol`/`maxrow` check; HZ_ENCODING; open input, font, in that order;
// refuse an output that is the input or the font; settle the input's
// encoding where it must be known first (a UTF-8 text that is no UTF-8 is
// refused here); open the output, so it is never created or emptied when the
// input or the font is missing or the text is refused; prologue; lines (the
// module's printText); epilogue; close, and the reports of a failed read, of
// characters without a glyph and of a failed write.
//
// Error policy: report in the form "%s: %s\n" on the error stream and end
// with status 1. A failed write is remembered by the output and reported once,
// when the run ends. Characters without a glyph of their own are noted at
// the end too, with status 0: the print is complete. 0 is success, 2
// follows the usage text.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "font/ascii_font.h"
#include "font/font_file.h"
#include "platform/printing/devices.h"
#include "platform/exit_status.h"
#include "platform/printing/printer_language.h"
#include "print/text_input.h"

// Ctrl-Z, which ends a text read in text mode, is also the one byte value the
// printers' graphics never receive: 26 is sent as 27, which sets one dot
// more.
constexpr uint8_t ctrlZStandIn = 27;

// Graphics bytes as the printer must receive them: each 26 becomes 27. The
// modules apply it once, to their own copies of the glyphs and of the ASCII
// shapes, whose bytes are the only ones their graphics are made of.
inline void replaceCtrlZ(uint8_t* bytes, size_t size) {
    static_assert((endOfText | 1) == ctrlZStandIn, "27 is 26 with its lowest bit set");
    constexpr uint64_t ones = 0x0101010101010101ull, low7 = 0x7F7F7F7F7F7F7F7Full;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        // Eight bytes at once: bit 7 of each byte of `is26` is set exactly
        // where the byte is 26 (its difference from 26 is zero).
        uint64_t v;
        std::memcpy(&v, bytes + i, sizeof v);
        const uint64_t d = v ^ (ones * endOfText);
        const uint64_t is26 = ~(((d & low7) + low7) | d | low7);
        v |= is26 >> 7;
        std::memcpy(bytes + i, &v, sizeof v);
    }
    for (; i < size; ++i)
        if (bytes[i] == endOfText) bytes[i] = ctrlZStandIn;
}

// The output buffer: every module writes here, and the device gets it in
// large pieces. 512 KiB measured fastest into a file: fewer writes than at
// 256 KiB, and still held in the processor's cache while the system copies
// it (1 MiB was no faster).
struct PrintOutput {
    static constexpr size_t capacity = 512 * 1024;
    OutputDevice device;      // where full buffers go
    size_t used = 0;          // bytes waiting in `bytes`
    uint8_t bytes[capacity];  // not cleared: only the first `used` count
};

// Settings of one run, from the module's defaults and the command line.
struct PrintSettings {
    const char* outputName;  // -o: file or device written
    const char* fontName;    // -f: font file, as the user gave it
    int16_t maxcol;          // -c: line width limit, in the module's unit
    int16_t maxrow;          // -l: page length; a page holds maxrow - 1 lines
};

// The glyphs of UNIFONT.16 a run has drawn, kept in the module's form in
// glyph slots of the font copy that no code reaches (glyphIndexOf never
// passes 8306), one slot for each character % size.
struct UnicodeGlyphs {
    static constexpr int size = 1024;
    static constexpr GlyphIndex firstSlot = namableGlyphs - size;
    uint32_t held[size];  // the character in each slot, + 1; 0: none yet
    bool own[size];       // it has a glyph of its own, not a box
};
static_assert(UnicodeGlyphs::firstSlot > 8306, "no code names a slot of the Unicode glyphs");

struct PrintRun {
    PrintSettings settings;
    TextInput input;      // in text mode: every CR dropped, nothing from a Ctrl-Z on
    FontFile font;        // the font file, open for the whole run
    FontCopy glyphs;      // its glyphs, in the form the module draws from
    FontFile unicodeFont; // UNIFONT.16, open for the whole run; closed: boxes
    UnicodeGlyphs unicodeGlyphs;
    uint64_t boxed;       // characters printed without a glyph of their own
    void (*prepareGlyphs)(FontCopy& glyphs);  // the module's, for a Unicode glyph at its first use
    int16_t pageLine;     // lines on this page, counting the one being written
    bool artInUtf8;       // text art is written in UTF-8: the text was UTF-8, or HZ_ENCODING says so
    PrintOutput output;
};

// Options of a module's own, beside the driver's (hzescpos's -w and -x),
// each a letter and a number read as -c's is. They may change the line the
// module holds, so they fix the default `maxcol` and its limit.
struct ModuleOptions {
    // Back to the module's defaults, before a run reads its options.
    void (*reset)();
    // Option `letter` with its number, when the letter is one of the
    // module's; any other is ignored, as the driver ignores unknown letters.
    void (*take)(char letter, int16_t value);
    // After every option: false when a value is refused. Else the default
    // maxcol and the largest one allowed.
    bool (*settle)(int16_t& maxcolDefault, int16_t& maxcolLimit);
    // Lines of the usage text, after the driver's own.
    const char* usageLines;
};

// What one program adds to the driver. Its LineImage and the three
// operations on it live in the module's own file:
//   int addAscii(PrintRun&, int lineWidth, uint8_t c): the cell of ASCII
//       byte c (0 to 127) at lineWidth; returns lineWidth advanced by the
//       cell's width;
//   int addGlyph(PrintRun&, int lineWidth, GlyphIndex index): glyph `index`
//       at lineWidth (one the font does not hold prints blank); returns
//       lineWidth advanced by the glyph's width;
//   void flushLine(PrintRun&, int lineWidth): the first lineWidth units of
//       the LineImage as one printed line, page handling first.
// lineWidth is a signed 16-bit number, but stays between 0 and the widest
// line a LineImage holds (at most 1000), so an int carries it unchanged.
struct OutputModule {
    PrintSettings defaults;
    // The largest `maxcol` whose widest line fits the module's LineImage;
    // a larger one is refused.
    int16_t maxcolLimit;
    std::string_view prologue;
    std::string_view epilogue;
    // Rearranges the glyphs of the run's font copy (glyphsHeld of them) into
    // the form addGlyph reads, once a run.
    void (*prepareGlyphs)(FontCopy& glyphs);
    // The driver's reading loop with the module's operations built in:
    // printLines<addAscii, addGlyph, flushLine>.
    void (*printText)(PrintRun& run);
    // Its output is text (hztext), in the text's own encoding: UTF-8 art for
    // a UTF-8 text (PrintRun::artInUtf8), so the encoding is settled before
    // the output is opened. The printers' graphics are the same bytes
    // either way.
    bool writesText;
    // Options of its own, and the line they make; none for most modules.
    const ModuleOptions* ownOptions = nullptr;
};

// Runs one program: the whole of `main` but for the choice of the module.
// The usage text goes to `console`, reports to `errors`. Returns the exit
// status.
int runPrinter(const OutputModule& module, int argc, char* argv[], FILE* console, FILE* errors);

// Hands the buffered bytes to the device.
void drainOutput(PrintOutput& out);

// Room for at least `size` bytes at the end of the buffer (size at most the
// capacity). Write them from the pointer returned, then set the end with
// `endOutput`.
inline uint8_t* outputSpace(PrintOutput& out, size_t size) {
    if (PrintOutput::capacity - out.used < size) drainOutput(out);
    return out.bytes + out.used;
}

inline void endOutput(PrintOutput& out, uint8_t* end) { out.used = static_cast<size_t>(end - out.bytes); }

inline uint8_t* putBytes(uint8_t* at, const void* bytes, size_t size) {
    std::memcpy(at, bytes, size);
    return at + size;
}

inline uint8_t* putText(uint8_t* at, std::string_view text) { return putBytes(at, text.data(), text.size()); }

// Eight bytes as a number whose lowest byte is the first, and back, on any
// machine: the modules turn glyphs and lines around 64 bits at a time.
inline uint64_t loadBytes(const uint8_t* at) {
    uint64_t v;
    std::memcpy(&v, at, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

inline void storeBytes(uint8_t* at, uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    std::memcpy(at, &v, sizeof v);
}

// The even-numbered bytes of `v` (0, 2, 4, 6) in its low four bytes.
inline uint64_t evenBytes(uint64_t v) {
    v &= 0x00FF00FF00FF00FFull;
    v = (v | v >> 8) & 0x0000FFFF0000FFFFull;
    return (v | v >> 16) & 0x00000000FFFFFFFFull;
}

// Rearranges a glyph (16 rows of 2 bytes, left half first) into its 16 left
// halves of rows, top first, then its 16 right halves: the two byte columns
// of pixels it covers.
inline void splitGlyphColumns(uint8_t glyph[32]) {
    uint64_t rows[4];
    for (int i = 0; i < 4; ++i) rows[i] = loadBytes(glyph + 8 * i);
    for (int half = 0; half < 2; ++half) {
        const int shift = 8 * half;  // the right halves are the odd bytes
        storeBytes(glyph + 16 * half, evenBytes(rows[0] >> shift) | evenBytes(rows[1] >> shift) << 32);
        storeBytes(glyph + 16 * half + 8, evenBytes(rows[2] >> shift) | evenBytes(rows[3] >> shift) << 32);
    }
}

// The glyphs of the copy, each as its two byte columns: its 16 left halves
// of rows, top first, then its 16 right halves (the form of hzpcl's and
// hztext's line images). A blank glyph stays blank.
inline void splitGlyphsIntoColumns(FontCopy& glyphs) {
    const int held = glyphsHeld(glyphs);
    for (int g = 0; g < held; ++g) splitGlyphColumns(glyphs.bytes + static_cast<size_t>(g) * glyphBytes);
}

// Every ASCII character as one byte column of a line: 8 blank rows above its
// 8 rows of shape. For a printer's graphics, with each 26 made 27.
struct AsciiColumns {
    uint8_t columns[asciiFontCharacters][glyphRows] = {};
    explicit AsciiColumns(bool forPrinter) {
        static_assert(glyphRows == 2 * asciiFontRows, "an ASCII cell is 16 rows, its shape the lower 8");
        for (int c = 0; c < asciiFontCharacters; ++c) {
            std::memcpy(columns[c] + asciiFontRows, asciiFont + asciiFontRows * c, asciiFontRows);
            if (forPrinter) replaceCtrlZ(columns[c], glyphRows);
        }
    }
};

// Line images hand out their rows in pieces of this size: a row of n bytes is
// copied as whole pieces, up to copyPiece - 1 bytes past its end, which the
// next bytes written cover. So a row costs a few fixed-size moves instead of
// a call of memcpy. Its source must hold the whole pieces, and the output
// have room for them.
constexpr size_t copyPiece = 16;
constexpr size_t wholePieces(size_t n) { return (n + copyPiece - 1) / copyPiece * copyPiece; }

// Puts the n bytes at `bytes` at `at` (and what follows them up to a whole
// piece); returns the end of the n bytes.
inline uint8_t* putRow(uint8_t* at, const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; i += copyPiece) std::memcpy(at + i, bytes + i, copyPiece);
    return at + n;
}

// The first step of every flushLine: count the line, and turn the page
// (a form feed) before the line that would be the maxrow-th of its page.
inline uint8_t* turnPageIfFull(PrintRun& run, uint8_t* at) {
    run.pageLine = static_cast<int16_t>(run.pageLine + 1);
    if (run.pageLine >= run.settings.maxrow) {
        *at++ = formFeed;
        run.pageLine = 1;
    }
    return at;
}

// The slot of the copy that holds the module's form of `character`'s glyph
// from UNIFONT.16, read there at its first use.
GlyphIndex unicodeGlyph(PrintRun& run, uint32_t character);

// The module's form of glyph `index`, 32 bytes; a negative index reads blank.
inline const uint8_t* runGlyph(const PrintRun& run, GlyphIndex index) { return copiedGlyph(run.glyphs, index); }
