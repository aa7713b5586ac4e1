// The commands of the suite's three printer streams, read from the bytes.
// Exactly the commands the suite writes, nothing more:
//   PCL    ESC E, ESC * t n R, ESC * r n A, ESC * r B, ESC * b n W + n bytes, FF
//   Epson  ESC 3 n, ESC L n1 n2 + n1 + 256 n2 bytes, TAB, CR, LF, space, FF
//   ESC/POS ESC @, ESC J n, GS v 0 m xL xH yL yH + x * y bytes, GS V m [n]
// The first command of one language only fixes the language; the other's
// commands are then errors, and each error names its command's offset.
// readCommands per block (commands may span blocks), endCommands once. A
// command's data is valid only during the sink call. Faults stay in the reader.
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

struct StreamFault {
    bool found = false;
    uint64_t offset = 0;  // of the command (or byte) at fault
    std::string what;     // what is wrong there, e.g. "unknown command ESC ( s 0 P"
};

// The language caps numbers at 32767.
constexpr int pclMaxDigits = 5;
constexpr int pclMaxValue = 32767;
// ESC, two letters, the digits and the final letter.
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

// False stops reading, for the caller's reason, not a stream fault.
using CommandSink = std::function<bool(const PrinterCommand&)>;

// False at a fault (reader.fault) or when the sink stopped.
bool readCommands(CommandReader& reader, const uint8_t* bytes, size_t size, const CommandSink& sink);

// A fault when the stream ends inside a command.
bool endCommands(CommandReader& reader);

// For messages: "ESC * b 88 W".
std::string describeBytes(const uint8_t* bytes, size_t size);

// "byte 1234: unknown command ESC ( s 0 P".
std::string describeFault(const StreamFault& fault);

// Unknown for a form feed.
PrinterLanguage languageOf(CommandKind kind);
