// The batch printing driver shared by hzepson, hzpcl and hztext.
//
// Model: a text file of ASCII bytes and two-byte GB2312 characters is read
// byte by byte and rendered into a LineImage, the image of one printed line,
// 16 pixel rows high. ASCII characters come from the 8 x 8 `asciiFont`, in
// the lower half of an 8-pixel cell; Chinese characters are 16 x 16 glyphs of
// the font file. A line ends at a line feed, or just after the character that
// brings `lineWidth` to `maxcol` or beyond; the output module then writes it,
// with a form feed first when the page is full.
//
// Each program is this driver and one OutputModule, which owns the LineImage,
// fixes the unit `lineWidth` counts in, the bytes written, and the defaults.
// The driver keeps `lineWidth` and the page count; the module fills the
// image (addAscii, addGlyph) and writes it (flushLine). The reading loop,
// printLines, is compiled once for each module with its operations built in.
//
// Order of a run (runPrinter): usage text when there is no argument; options;
// the `maxcol`/`maxrow` check; open input, font, output, in that order, so the
// output is never created or emptied when the input or the font is missing;
// prologue; lines (the module's printText); epilogue; close, and the report
// of a failed write.
//
// Error policy: report in the form "%s: %s\n" on the error stream and end
// with status 1. A failed write is remembered by the output and reported once,
// when the run ends. 0 is success, 2 follows the usage text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "font/font_file.h"
#include "platform/devices.h"
#include "platform/exit_status.h"

constexpr uint8_t formFeed = 0x0C;

// The one byte value the printers' graphics never receive: 26 (Ctrl-Z) is
// sent as 27, which sets one dot more.
constexpr uint8_t ctrlZ = 26;
constexpr uint8_t ctrlZStandIn = 27;

// The output buffer: every module writes here, and the device gets it in
// large pieces.
struct PrintOutput {
    static constexpr size_t capacity = 256 * 1024;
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

// The input, read in text mode: every CR is dropped and a Ctrl-Z ends it.
struct TextInput {
    static constexpr size_t capacity = 64 * 1024;
    int fd = -1;         // the open input file
    size_t next = 0;     // the next byte of `bytes` to hand out
    size_t end = 0;      // bytes of `bytes` read
    bool ended = false;  // the end of the file, or a Ctrl-Z, has been met
    int error = 0;       // errno of a read that failed
    uint8_t bytes[capacity];
};

struct PrintRun {
    PrintSettings settings;
    TextInput input;
    FontFile font;        // the glyphs of the Chinese characters
    int16_t pageLine;     // lines on this page, counting the one being written
    PrintOutput output;
};

struct OutputModule {
    PrintSettings defaults;
    // The largest `maxcol` whose widest line fits the module's LineImage;
    // a larger one is refused.
    int16_t maxcolLimit;
    std::string_view prologue;
    std::string_view epilogue;
    // `lineWidth` is the width of the LineImage filled so far, in the
    // module's unit; the driver keeps it, the module fills the image.
    //
    // Put the cell of ASCII byte c (0 to 127) at lineWidth; returns lineWidth
    // advanced by the cell's width.
    int16_t (*addAscii)(PrintRun& run, int16_t lineWidth, uint8_t c);
    // Put glyph `index` at lineWidth; returns lineWidth advanced by the
    // glyph's width. An index the font does not hold (negative, or past its
    // end) prints blank.
    int16_t (*addGlyph)(PrintRun& run, int16_t lineWidth, GlyphIndex index);
    // Write the first lineWidth units of the LineImage as one printed line,
    // page handling first. The next line starts again at width 0.
    void (*flushLine)(PrintRun& run, int16_t lineWidth);
    // The driver's reading loop with the three above built in:
    // printLines<addAscii, addGlyph, flushLine>.
    void (*printText)(PrintRun& run);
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

// Graphics data as the printer must receive it: each 26 becomes 27.
inline uint8_t* putGraphics(uint8_t* at, const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) at[i] = bytes[i] == ctrlZ ? ctrlZStandIn : bytes[i];
    return at + size;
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

// The 32 bytes of glyph `index`: in the common case, a glyph that lies whole
// in the font's mapping, the mapped bytes themselves, so a glyph costs no
// more than reading them. Any other (negative, past the end, or in a part of
// the file beyond the mapping) is read into `spare` by readGlyph, which
// blanks the rows the file does not hold.
inline const uint8_t* runGlyph(const PrintRun& run, GlyphIndex index, uint8_t spare[glyphBytes]) {
    const FontFile& font = run.font;
    const size_t offset = static_cast<size_t>(index) * glyphBytes;
    if (index >= 0 && offset + glyphBytes <= font.mapSize) return font.map + offset;
    readGlyph(font, index, spare);
    return spare;
}

// Reads the next buffer of the input; false at its end.
bool refillTextInput(TextInput& in);

// The reading loop: every character of the input into the LineImage, and
// every line out. A module instantiates it with its own operations, so that
// a character costs a direct call rather than one through a pointer; the
// line's width and the place in the input stay in registers.
template <int16_t (*addAscii)(PrintRun&, int16_t, uint8_t), int16_t (*addGlyph)(PrintRun&, int16_t, GlyphIndex),
          void (*flushLine)(PrintRun&, int16_t)>
void printLines(PrintRun& run) {
    TextInput& input = run.input;
    const uint8_t* at = input.bytes + input.next;
    const uint8_t* end = input.bytes + input.end;
    // The next byte in text mode, -1 at the end: every CR dropped, and a
    // Ctrl-Z the end of the text.
    auto nextByte = [&]() -> int {
        for (;;) {
            if (at == end) {
                if (!refillTextInput(input)) return -1;
                at = input.bytes;
                end = input.bytes + input.end;
            }
            uint8_t b = *at++;
            if (b == '\r') continue;
            if (b == ctrlZ) {
                input.ended = true;
                at = end;
                return -1;
            }
            return b;
        }
    };

    const int16_t maxcol = run.settings.maxcol;
    int16_t lineWidth = 0;
    for (;;) {
        int c = nextByte();
        if (c < 0) break;
        if (c == '\n') {
            flushLine(run, lineWidth);
            lineWidth = 0;
            continue;
        }
        if (c & 0x80) {
            // The trail byte is whatever follows, a line feed included. A lead
            // byte with nothing after it prints nothing.
            int trail = nextByte();
            if (trail < 0) break;
            lineWidth = addGlyph(run, lineWidth, glyphIndexOf(static_cast<uint8_t>(c), static_cast<uint8_t>(trail)));
        } else {
            lineWidth = addAscii(run, lineWidth, static_cast<uint8_t>(c));
        }
        if (lineWidth >= maxcol) {
            flushLine(run, lineWidth);
            lineWidth = 0;
        }
    }
    if (lineWidth != 0) flushLine(run, lineWidth);
    input.next = input.end = 0;
}
