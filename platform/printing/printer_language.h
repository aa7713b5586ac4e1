// Every command the suite sends to a PCL laser, an Epson ESC/P dot-matrix or
// an ESC/POS receipt printer, named once for writers and the stream reader.
// Strings are zero-terminated so both a C-string writer (the editor) and a
// counted one (std::size(x) - 1) can use them; prologues are joined at compile
// time (`.text` the C string, `.view()` the bytes). The streams:
//   PCL    prologue; per line 8 x pclEmptyRow then 16 x (pclRowHeader(n), n
//          bytes); formFeed between pages in raster; pclEndRaster (+ pclReset
//          from the batch printer)
//   Epson  prologue; per line LF then 2 x (indent, epsonBitImage n%256 n/256,
//          n bytes, CR LF), indent 9 spaces (editor) or a tab (hzepson);
//          formFeed between pages and at the end
//   ESC/POS prologue; per line escposRasterImage 0 xL xH yL yH, the rows,
//          escposFeedDots n; at the end escposFeedDots n, escposPartialCut
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr uint8_t escape = 0x1B;
constexpr uint8_t formFeed = 0x0C;  // both languages: eject the page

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

inline constexpr char pclResolution100[] = "\x1b*t100R";
inline constexpr char pclStartRasterAtLeftEdge[] = "\x1b*r0A";
inline constexpr auto pclPrologue = joinCommands(pclResolution100, pclStartRasterAtLeftEdge);
inline constexpr char pclEndRaster[] = "\x1b*rB";
// Ejects a page that holds anything.
inline constexpr char pclReset[] = "\x1b" "E";
inline constexpr auto pclEndRasterAndReset = joinCommands(pclEndRaster, pclReset);
inline constexpr char pclEmptyRow[] = "\x1b*b0W";

// n in decimal.
inline constexpr char pclRowHeaderStart[] = "\x1b*b";
constexpr char pclRowHeaderEnd = 'W';
constexpr int pclRowBytesMax = 9999;  // the decimal count has at most 4 digits here

struct PclRowHeader {
    char text[sizeof pclRowHeaderStart + 5];  // "\x1b*b", up to 4 digits, "W", zero
    size_t size;                              // bytes of the header, without the zero
};

// 0 to pclRowBytesMax; usable at compile time for a fixed row length.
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

// 24/216 inch is 8 dot rows at 72 dpi: one bit-image pass a line feed.
inline constexpr char epsonLineSpacing24[] = "\x1b" "3\x18";
inline constexpr auto epsonPrologue = joinCommands(epsonLineSpacing24, "\r");
// 120 dpi across, n1 + 256 * n2 columns, one byte a column, top dot in bit 7.
inline constexpr char epsonBitImage[] = "\x1bL";

// ESC/POS -----------------------------------------------------------------------

constexpr uint8_t groupSeparator = 0x1D;  // GS, the first byte of ESC/POS's graphics commands

inline constexpr char escposInitialize[] = "\x1b@";
inline constexpr char escposFeedDots[] = "\x1bJ";
// xL + 256 xH bytes a row (leftmost dot in bit 7), yL + 256 yH rows; m 0 normal.
inline constexpr char escposRasterImage[] = "\x1dv0";
constexpr uint8_t escposRasterNormal = 0;
// Feeds to the cutter plus n dots and cuts, leaving a point uncut; n 0 follows.
inline constexpr char escposPartialCut[] = "\x1dV\x42";
constexpr uint8_t escposFeedAndCutPartly = 0x42;  // 66
constexpr uint8_t escposFeedAndCutFully = 0x41;   // 65: GS V 65 n cuts through

static_assert(pclRowHeader(88).size == 6 && pclRowHeader(6).size == 5 && pclRowHeader(9999).size == 8);
