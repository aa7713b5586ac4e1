// The printers' language: every command the suite sends to a PCL laser
// printer, an Epson ESC/P dot-matrix printer or an ESC/POS receipt printer,
// named once. The editor's
// page printing and the batch printers write these; a reader of the streams
// (turning them back into pages) parses the same names.
//
// The strings are zero-terminated arrays, so that a writer that sends a C
// string (the editor, one printer call a byte) and one that copies a known
// number of bytes (the batch printers: std::size(x) - 1) both name them. A
// command made of others (a prologue) is joined from them at compile time:
// `.text` is its C string, `.view()` its bytes.
//
// PCL raster graphics, as the suite uses it:
//   pclResolution100 pclStartRasterAtLeftEdge     (the prologue)
//   per text line: 8 x pclEmptyRow, then 16 x (pclRowHeader(n), n bytes)
//   formFeed between pages, inside raster graphics
//   pclEndRaster, and from the batch printer pclReset after it
//
// Epson bit-image graphics, as the suite uses it:
//   epsonLineSpacing24 "\r"                        (the prologue)
//   per text line: LF, then 2 x (indent, epsonBitImage n%256 n/256, n column
//   bytes, CR LF): the indent is 9 spaces from the editor, a tab from hzepson
//   formFeed between pages and at the end
//
// ESC/POS raster graphics, as hzescpos uses it:
//   escposInitialize                               (the prologue)
//   per text line: escposRasterImage 0 xL xH yL yH, x * y bytes of rows,
//   then escposFeedDots n
//   at the end escposFeedDots n, then escposPartialCut
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr uint8_t escape = 0x1B;
constexpr uint8_t formFeed = 0x0C;  // both languages: eject the page

// Commands sent one after the other, as one zero-terminated string.
template <size_t Size>
struct JoinedCommand {
    char text[Size];
    constexpr std::string_view view() const { return {text, Size - 1}; }
};

template <size_t First, size_t Second>
constexpr JoinedCommand<First + Second - 1> joinCommands(const char (&first)[First], const char (&second)[Second]) {
    JoinedCommand<First + Second - 1> joined{};
    for (size_t i = 0; i + 1 < First; ++i) joined.text[i] = first[i];
    for (size_t i = 0; i < Second; ++i) joined.text[First - 1 + i] = second[i];
    return joined;
}

// PCL ------------------------------------------------------------------------

// ESC * t 100 R: raster graphics at 100 dots per inch.
inline constexpr char pclResolution100[] = "\x1b*t100R";
// ESC * r 0 A: start raster graphics at the left edge of the logical page.
inline constexpr char pclStartRasterAtLeftEdge[] = "\x1b*r0A";
// Both, as every print begins.
inline constexpr auto pclPrologue = joinCommands(pclResolution100, pclStartRasterAtLeftEdge);
// ESC * r B: end raster graphics.
inline constexpr char pclEndRaster[] = "\x1b*rB";
// ESC E: printer reset, which ejects a page that holds anything.
inline constexpr char pclReset[] = "\x1b" "E";
// Both, as a batch print ends.
inline constexpr auto pclEndRasterAndReset = joinCommands(pclEndRaster, pclReset);
// ESC * b 0 W: a raster row with no data, printed blank.
inline constexpr char pclEmptyRow[] = "\x1b*b0W";

// ESC * b n W: a raster row of n bytes follows, n in decimal.
inline constexpr char pclRowHeaderStart[] = "\x1b*b";
constexpr char pclRowHeaderEnd = 'W';
constexpr int pclRowBytesMax = 9999;  // the decimal count has at most 4 digits here

struct PclRowHeader {
    char text[sizeof pclRowHeaderStart + 5];  // "\x1b*b", up to 4 digits, "W", zero
    size_t size;                              // bytes of the header, without the zero
};

// The header of a raster row of `bytes` bytes (0 to pclRowBytesMax). Usable
// at compile time, for a fixed row length.
constexpr PclRowHeader pclRowHeader(int bytes) {
    PclRowHeader h{};
    size_t at = 0;
    for (size_t i = 0; i + 1 < sizeof pclRowHeaderStart; ++i) h.text[at++] = pclRowHeaderStart[i];
    char digits[4] = {};
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + bytes % 10);
        bytes /= 10;
    } while (bytes > 0 && count < 4);
    while (count > 0) h.text[at++] = digits[--count];
    h.text[at++] = pclRowHeaderEnd;
    h.text[at] = '\0';
    h.size = at;
    return h;
}

// Epson ESC/P -----------------------------------------------------------------

// ESC 3 24: line spacing 24/216 inch, 8 dot rows at 72 dots per inch down:
// one bit-image pass a line feed.
inline constexpr char epsonLineSpacing24[] = "\x1b" "3\x18";
// The spacing, then a carriage return, as every print begins.
inline constexpr auto epsonPrologue = joinCommands(epsonLineSpacing24, "\r");
// ESC L n1 n2: double-density bit image (120 dots per inch across) of
// n1 + 256 * n2 columns, one byte a column, the top dot in bit 7.
inline constexpr char epsonBitImage[] = "\x1bL";

// ESC/POS -----------------------------------------------------------------------

constexpr uint8_t groupSeparator = 0x1D;  // GS, the first byte of ESC/POS's graphics commands

// ESC @: initialize the printer.
inline constexpr char escposInitialize[] = "\x1b@";
// ESC J n: feed the paper n dots.
inline constexpr char escposFeedDots[] = "\x1bJ";
// GS v 0 m xL xH yL yH: a raster image of xL + 256 xH bytes a row (8 dots a
// byte, the leftmost in bit 7) and yL + 256 yH rows follows; m 0 is normal size.
inline constexpr char escposRasterImage[] = "\x1dv0";
constexpr uint8_t escposRasterNormal = 0;
// GS V 66 n: feed to the cutter and n dots more, and cut, leaving a point
// uncut. hzescpos sends n 0 after it.
inline constexpr char escposPartialCut[] = "\x1dV\x42";
constexpr uint8_t escposFeedAndCutPartly = 0x42;  // 66
constexpr uint8_t escposFeedAndCutFully = 0x41;   // 65: GS V 65 n cuts through

static_assert(pclRowHeader(88).size == 6 && pclRowHeader(6).size == 5 && pclRowHeader(9999).size == 8);
