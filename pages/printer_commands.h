// The commands of the suite's three printer streams, read from the bytes.
//
// Model: a stream is a run of commands, each beginning at a byte offset.
// The suite writes three languages and this reader knows exactly their
// commands, nothing more:
//
//   PCL    ESC E (reset), ESC * t n R (raster resolution), ESC * r n A (start
//          raster graphics), ESC * r B (end raster graphics), ESC * b n W and
//          n bytes (one raster row), FF
//   Epson  ESC 3 n (line spacing n/216 inch), ESC L n1 n2 and n1 + 256 n2
//          bytes (double-density bit image), TAB, CR, LF, space, FF
//   ESC/POS ESC @ (initialize), ESC J n (feed n dots), GS v 0 m xL xH yL yH
//          and x * y bytes (raster image), GS V m (cut; m 65 or 66 with a
//          feed byte n after it)
//
// The first command that belongs to one language only fixes the stream's
// language; from then on a command of the other one is an error like any
// unknown byte. Every error names the offset where its command begins.
//
// Order of calls: a fresh CommandReader; readCommands for each block of
// bytes as it comes (any size, a command may span blocks); endCommands once
// at the end. Each command is handed to the sink as soon as its last byte
// is read; its data points into the block or into the reader and is valid
// only during the call. Nothing here prints or exits: a fault is returned in
// the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class PrinterLanguage : uint8_t { unknown, pcl, epson, escpos };

enum class CommandKind : uint8_t {
    pageEject,            // FF
    pclPrinterReset,      // ESC E
    pclRasterResolution,  // ESC * t n R: n dots per inch
    pclStartRaster,       // ESC * r n A: n 0 at the logical page's left edge, 1 at the cursor
    pclRasterEnd,         // ESC * r B
    pclRasterRow,         // ESC * b n W: n bytes of dots follow
    epsonLineSpacing,     // ESC 3 n: line feeds of n/216 inch
    epsonBitImageColumns, // ESC L n1 n2: n1 + 256 n2 columns of 8 dots follow
    epsonTab,
    epsonCarriageReturn,
    epsonLineFeed,
    epsonSpace,
    escposReset,          // ESC @: initialize
    escposPaperFeed,      // ESC J n: n dots of paper
    escposRaster,         // GS v 0 m xL xH yL yH: `rowBytes` bytes a row, value / rowBytes rows follow
    escposCut,            // GS V m [n]: value is the feed before the cut, in dots
};

struct PrinterCommand {
    CommandKind kind;
    uint64_t offset;      // of the command's first byte in the stream
    size_t size;          // its bytes in the stream, data included
    int value;            // its number (dpi, start mode, spacing, data bytes); 0 for none
    const uint8_t* data;  // pclRasterRow, epsonBitImageColumns, escposRaster: `value` bytes; else nullptr
    int rowBytes = 0;     // escposRaster: the bytes of one row of its data
};

// Where a stream leaves the commands above.
struct StreamFault {
    bool found = false;
    uint64_t offset = 0;  // of the command (or byte) at fault
    std::string what;     // what is wrong there, e.g. "unknown command ESC ( s 0 P"
};

// PCL numbers have at most this many digits (the language's limit is 32767).
constexpr int pclMaxDigits = 5;
constexpr int pclMaxValue = 32767;
// The longest head a command has before its data: ESC, two letters, the
// digits and the final letter.
constexpr int commandHeadCapacity = 4 + pclMaxDigits;

struct CommandReader {
    PrinterLanguage language = PrinterLanguage::unknown;  // fixed by the first command of one language
    uint64_t offset = 0;                    // bytes read so far
    uint64_t commandStart = 0;              // where the command being read began
    uint8_t head[commandHeadCapacity] = {};  // its bytes so far, up to its data
    int headLength = 0;                     // 0 between commands
    CommandKind pendingKind = CommandKind::pageEject;  // a command waiting for its data
    int pendingValue = 0;
    int pendingRowBytes = 0;
    size_t dataWanted = 0;                  // bytes of data still to come; 0: none pending
    bool dataPending = false;               // the head is done and data is being gathered
    std::vector<uint8_t> data;              // data of a command that spans blocks
    StreamFault fault;                      // the first fault; nothing is read after it
};

// Receives each command; returns false to stop reading (the caller's own
// reason, not a fault of the stream).
using CommandSink = std::function<bool(const PrinterCommand&)>;

// Reads a block. Returns false at a fault (reader.fault) or when the sink
// stopped; true when every byte was taken.
bool readCommands(CommandReader& reader, const uint8_t* bytes, size_t size, const CommandSink& sink);

// The end of the stream: a fault when it ends inside a command. Returns
// false then (or after an earlier fault).
bool endCommands(CommandReader& reader);

// A readable form of a command's bytes for messages: "ESC * b 88 W".
std::string describeBytes(const uint8_t* bytes, size_t size);

// A fault as every message gives it: "byte 1234: unknown command ESC ( s 0 P".
std::string describeFault(const StreamFault& fault);

// The language a command belongs to; unknown for a form feed.
PrinterLanguage languageOf(CommandKind kind);
