// A small state machine over the bytes, one command head at a time, with
// raster and bit-image data taken in bulk. The first byte that fits no command
// ends reading with a fault at its command's start.
#include "pages/printer_commands.h"

#include <cstdio>

#include "platform/printing/printer_language.h"

namespace {

// Each letter comes from the command string itself, so the reader follows a change there. Index 1
// is the byte after the lead byte, the one continueHead branches on.
constexpr uint8_t pclResetLetter = static_cast<uint8_t>(pclReset[1]);
constexpr uint8_t epsonSpacingLetter = static_cast<uint8_t>(epsonLineSpacing24[1]);
constexpr uint8_t epsonBitImageLetter = static_cast<uint8_t>(epsonBitImage[1]);
constexpr uint8_t escposInitializeLetter = static_cast<uint8_t>(escposInitialize[1]);
constexpr uint8_t escposFeedLetter = static_cast<uint8_t>(escposFeedDots[1]);
constexpr uint8_t escposRasterLetter = static_cast<uint8_t>(escposRasterImage[1]);
constexpr uint8_t escposRasterDigit = static_cast<uint8_t>(escposRasterImage[2]);
constexpr uint8_t escposCutLetter = static_cast<uint8_t>(escposPartialCut[1]);
// continueHead sends a head to continueGroupHead by its first byte alone, so raster and cut must
// both begin with the group separator.
static_assert(static_cast<uint8_t>(escposRasterImage[0]) == groupSeparator &&
              static_cast<uint8_t>(escposPartialCut[0]) == groupSeparator);
static_assert(static_cast<uint8_t>(escposPartialCut[2]) == escposFeedAndCutPartly);

// The separator, two command bytes, the mode, then two bytes each for the row width and the row
// count.
constexpr int rasterHeadLength = 8;
// 16 MiB, far above any roll's image (72 bytes x 65535 rows): it bounds what
// a stream can make the reader hold.
constexpr long escposLargestImage = 16L << 20;
// continueHead refuses a head that has filled its array, so a longer raster head could never
// complete.
static_assert(rasterHeadLength <= commandHeadCapacity);

// The three bytes that tell one PCL command from another; the digits between group and final are
// its number.
struct PclHead {
    uint8_t parameter, group, final;
};
template <size_t n>
constexpr PclHead pclHeadOf(const char (&command)[n]) {
    // n counts the literal's closing NUL, so the last character is at n - 2: a command of five
    // characters has n = 6 and its final byte at index 4.
    return PclHead{static_cast<uint8_t>(command[1]), static_cast<uint8_t>(command[2]),
                   static_cast<uint8_t>(command[n - 2])};
}

struct ByteCommand {
    uint8_t byte;
    CommandKind kind;
};
// Commands of a single byte, complete as soon as startCommand sees them.
constexpr ByteCommand byteCommands[] = {
    {formFeed, CommandKind::pageEject},
    {'\t', CommandKind::epsonTab},
    {'\r', CommandKind::epsonCarriageReturn},
    {'\n', CommandKind::epsonLineFeed},
    {' ', CommandKind::epsonSpace},
};

struct PclCommand {
    PclHead head;
    CommandKind kind;
    bool data;  // the number counts bytes of data that follow
};
constexpr PclCommand pclCommands[] = {
    {pclHeadOf(pclResolution100), CommandKind::pclRasterResolution, false},
    {pclHeadOf(pclStartRasterAtLeftEdge), CommandKind::pclStartRaster, false},
    {pclHeadOf(pclEndRaster), CommandKind::pclRasterEnd, false},
    {pclHeadOf(pclEmptyRow), CommandKind::pclRasterRow, true},
};
static_assert(pclHeadOf(pclEmptyRow).final == pclRowHeaderEnd, "a raster row's header ends as every row's does");

// These three ranges do not overlap, and digits lie outside them all, so each byte of a PCL head
// shows its role by its value.
bool isPclParameter(uint8_t b) { return b >= 0x21 && b <= 0x2F; }
bool isPclGroup(uint8_t b) { return b >= 0x60 && b <= 0x7E; }
bool isPclFinal(uint8_t b) { return b >= 0x40 && b <= 0x5E; }
bool isDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// Null means the byte has no name here, and describeBytes then shows it as a character or in hex.
const char* controlName(uint8_t b) {
    switch (b) {
    case 0x00: return "NUL";
    case '\t': return "TAB";
    case '\n': return "LF";
    case formFeed: return "FF";
    case '\r': return "CR";
    case escape: return "ESC";
    case groupSeparator: return "GS";
    case ' ': return "space";
    default: return nullptr;
    }
}

std::string inLanguage(PrinterLanguage language) {
    switch (language) {
    case PrinterLanguage::pcl: return " in a PCL stream";
    case PrinterLanguage::epson: return " in an Epson stream";
    case PrinterLanguage::escpos: return " in an ESC/POS stream";
    case PrinterLanguage::unknown: break;
    }
    return "";
}

// Returns false so that a caller can record the fault and leave in one statement. A sink that
// stops reading also gives false, so readCommands tells the two apart by fault.found.
bool fail(CommandReader& r, uint64_t at, std::string what) {
    r.fault.found = true;
    r.fault.offset = at;
    r.fault.what = std::move(what);
    return false;
}

bool failUnknownHead(CommandReader& r) {
    return fail(r, r.commandStart,
                "unknown command " + describeBytes(r.head, static_cast<size_t>(r.headLength)) + inLanguage(r.language));
}

bool failNumberTooLarge(CommandReader& r) {
    return fail(r, r.commandStart, describeBytes(r.head, static_cast<size_t>(r.headLength)) +
                                       ": the number is above " + std::to_string(pclMaxValue));
}

// Switches readCommands from head bytes to data. headLength stays as it is, so that endCommands
// can still name the command if the stream stops early. The value must be above zero: a wait for
// no bytes would only end when another byte arrived, and would be a fault at the end of the
// stream.
bool awaitData(CommandReader& r, CommandKind kind, int value) {
    r.pendingKind = kind;
    r.pendingValue = value;
    r.dataWanted = static_cast<size_t>(value);
    r.dataPending = true;
    r.data.clear();
    return true;
}

// The first command that belongs to one language fixes the language of the stream. A later command
// of another language gets false and changes nothing; a page eject belongs to none and passes
// without fixing anything.
bool claimLanguage(CommandReader& r, CommandKind kind) {
    PrinterLanguage wanted = languageOf(kind);
    if (wanted == PrinterLanguage::unknown || r.language == wanted) return true;
    if (r.language == PrinterLanguage::unknown) {
        r.language = wanted;
        return true;
    }
    return false;
}

// The last byte is at `r.offset` (a head's, not yet counted) or just before
// it (data, already counted).
bool emit(CommandReader& r, CommandKind kind, int value, const uint8_t* data, const CommandSink& sink) {
    // Must be read before dataPending is cleared below. A four-byte command starting at 100 is
    // emitted with offset 103, so its end is 104 and its length 4.
    const uint64_t end = r.dataPending ? r.offset : r.offset + 1;
    // The reader is back between commands before the sink runs, so a sink that returns false does
    // not leave a half-read command behind.
    r.headLength = 0;
    r.dataPending = false;
    // pendingRowBytes keeps the value of the last raster, so other kinds are given 0 instead.
    const int rowBytes = kind == CommandKind::escposRaster ? r.pendingRowBytes : 0;
    return sink(PrinterCommand{kind, r.commandStart, static_cast<size_t>(end - r.commandStart), value, data, rowBytes});
}

// Only asks, where claimLanguage also sets: a head that is not yet complete must not fix the
// language.
bool mayBe(const CommandReader& r, PrinterLanguage language) {
    return r.language == PrinterLanguage::unknown || r.language == language;
}

bool startCommand(CommandReader& r, uint8_t b, const CommandSink& sink) {
    r.commandStart = r.offset;
    // A group separator outside ESC/POS matches nothing in the table below either, and so ends as
    // a fault.
    if (b == escape || (b == groupSeparator && mayBe(r, PrinterLanguage::escpos))) {
        r.head[0] = b;
        r.headLength = 1;
        return true;
    }
    for (const ByteCommand& c : byteCommands) {
        if (c.byte != b) continue;
        // A receipt printer has no pages to eject.
        if (c.kind == CommandKind::pageEject && r.language == PrinterLanguage::escpos) break;
        if (!claimLanguage(r, c.kind)) break;
        return emit(r, c.kind, 0, nullptr, sink);
    }
    char shown[32];
    // The space is left to describeBytes, which gives it a name.
    if (b > ' ' && b < 0x7F) std::snprintf(shown, sizeof shown, "'%c' (0x%02X)", b, b);
    else std::snprintf(shown, sizeof shown, "%s", describeBytes(&b, 1).c_str());
    return fail(r, r.offset, std::string(shown) + " is no printer command" + inLanguage(r.language));
}

bool finishPclHead(CommandReader& r, const CommandSink& sink) {
    const uint8_t parameter = r.head[1], group = r.head[2], final = r.head[r.headLength - 1];
    int value = 0;
    // The digits sit between the group and the final byte: 7 then 2 gives 7, then 7 * 10 + 2 = 72.
    // With no digits the value stays 0.
    for (int i = 3; i < r.headLength - 1; ++i) value = value * 10 + (r.head[i] - '0');
    for (const PclCommand& c : pclCommands) {
        if (c.head.parameter != parameter || c.head.group != group || c.head.final != final) continue;
        if (!claimLanguage(r, c.kind)) break;
        // Checked only after a match, so an unknown command is reported as unknown whatever its
        // number.
        if (value > pclMaxValue) return failNumberTooLarge(r);
        // A count of 0 has no data to wait for and is emitted at once with a null pointer.
        if (c.data && value > 0) return awaitData(r, c.kind, value);
        return emit(r, c.kind, value, nullptr, sink);
    }
    return failUnknownHead(r);
}

// Called once for each byte after the separator, with headLength already counting b. The language
// is unknown or ESC/POS by now, as startCommand checked it, so the claims here cannot fail and
// their results are not used.
bool continueGroupHead(CommandReader& r, uint8_t b, const CommandSink& sink) {
    const uint8_t second = r.head[1];
    if (r.headLength == 2) return b == escposCutLetter || b == escposRasterLetter ? true : failUnknownHead(r);
    if (second == escposCutLetter) {
        claimLanguage(r, CommandKind::escposCut);
        const uint8_t mode = r.head[2];
        // A fourth byte is reached only in the two feed modes, and it is the feed that becomes the
        // value.
        if (r.headLength == 4) return emit(r, CommandKind::escposCut, b, nullptr, sink);
        if (mode == escposFeedAndCutPartly || mode == escposFeedAndCutFully) return true;
        // Cuts without a feed byte: 0 and 48 through, 1 and 49 partly.
        if (mode == 0 || mode == 1 || mode == 48 || mode == 49) return emit(r, CommandKind::escposCut, 0, nullptr, sink);
        return failUnknownHead(r);
    }
    if (r.headLength == 3) return b == escposRasterDigit ? true : failUnknownHead(r);
    // Normal size only (m 0 or 48): the suite never writes the doubled ones.
    if (r.headLength == 4) return b == escposRasterNormal || b == '0' ? true : failUnknownHead(r);
    if (r.headLength < rasterHeadLength) return true;
    claimLanguage(r, CommandKind::escposRaster);
    // Both numbers come low byte first: 72, 0 is 72 bytes a row and 0, 1 is 256 rows, together
    // 18432 bytes of data.
    const long rowBytes = r.head[4] + 256L * r.head[5], rows = r.head[6] + 256L * r.head[7];
    // Checked before the product is narrowed to int and before any data is gathered.
    if (rowBytes * rows > escposLargestImage)
        return fail(r, r.commandStart, describeBytes(r.head, static_cast<size_t>(r.headLength)) +
                                           ": an image of more than " + std::to_string(escposLargestImage) + " bytes");
    // Set ahead of both returns, since emit passes it on even for an image with no data.
    r.pendingRowBytes = static_cast<int>(rowBytes);
    const int size = static_cast<int>(rowBytes * rows);
    if (size == 0) return emit(r, CommandKind::escposRaster, 0, nullptr, sink);
    return awaitData(r, CommandKind::escposRaster, size);
}

bool continueHead(CommandReader& r, uint8_t b, const CommandSink& sink) {
    // Keeps the store below inside the head array.
    if (r.headLength == commandHeadCapacity) return failUnknownHead(r);
    r.head[r.headLength++] = b;
    if (r.head[0] == groupSeparator) return continueGroupHead(r, b, sink);
    const uint8_t second = r.head[1];
    if (r.headLength == 2) {
        // If the claim fails the byte goes on through the tests below, and unless one accepts it
        // the head is reported as unknown.
        if (b == pclResetLetter && claimLanguage(r, CommandKind::pclPrinterReset)) return emit(r, CommandKind::pclPrinterReset, 0, nullptr, sink);
        if (b == escposInitializeLetter && claimLanguage(r, CommandKind::escposReset))
            return emit(r, CommandKind::escposReset, 0, nullptr, sink);
        // From here on the command needs more bytes, so its language is only tested now and
        // claimed once the head is complete.
        if (b == escposFeedLetter && mayBe(r, PrinterLanguage::escpos)) return true;
        if ((b == epsonSpacingLetter || b == epsonBitImageLetter) && mayBe(r, PrinterLanguage::epson)) return true;
        if (isPclParameter(b) && mayBe(r, PrinterLanguage::pcl)) return true;
        return failUnknownHead(r);
    }
    if (second == escposFeedLetter) {
        claimLanguage(r, CommandKind::escposPaperFeed);
        return emit(r, CommandKind::escposPaperFeed, b, nullptr, sink);
    }
    if (second == epsonSpacingLetter) {
        claimLanguage(r, CommandKind::epsonLineSpacing);
        return emit(r, CommandKind::epsonLineSpacing, b, nullptr, sink);
    }
    if (second == epsonBitImageLetter) {
        if (r.headLength < 4) return true;
        claimLanguage(r, CommandKind::epsonBitImageColumns);
        // Low byte first, with one data byte to a column: 104, 1 is 104 + 256 = 360 columns and
        // 360 bytes.
        const int columns = r.head[2] + 256 * r.head[3];
        if (columns == 0) return emit(r, CommandKind::epsonBitImageColumns, 0, nullptr, sink);
        return awaitData(r, CommandKind::epsonBitImageColumns, columns);
    }
    if (r.headLength == 3) return isPclGroup(b) ? true : failUnknownHead(r);
    // The count leaves out the lead, parameter and group bytes. Leading zeros count as digits too.
    // Stopping here bounds the number before finishPclHead adds it up.
    if (isDigit(b)) return r.headLength - 3 > pclMaxDigits ? failNumberTooLarge(r) : true;
    if (isPclFinal(b)) return finishPclHead(r, sink);
    // A sign, a decimal point or a lowercase letter that would chain a second command also ends
    // here.
    return failUnknownHead(r);
}

}  // namespace

// claimLanguage takes unknown to mean that the command fits every language.
PrinterLanguage languageOf(CommandKind kind) {
    switch (kind) {
    case CommandKind::pageEject: return PrinterLanguage::unknown;
    case CommandKind::pclPrinterReset:
    case CommandKind::pclRasterResolution:
    case CommandKind::pclStartRaster:
    case CommandKind::pclRasterEnd:
    case CommandKind::pclRasterRow: return PrinterLanguage::pcl;
    case CommandKind::escposReset:
    case CommandKind::escposPaperFeed:
    case CommandKind::escposRaster:
    case CommandKind::escposCut: return PrinterLanguage::escpos;
    // Every kind not listed above counts as Epson, so a new PCL or ESC/POS kind needs its own
    // case.
    default: return PrinterLanguage::epson;
    }
}

std::string describeBytes(const uint8_t* bytes, size_t size) {
    std::string shown;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = bytes[i];
        // Digits in a row stay together: the bytes ESC, *, b, 7, 2, W are shown as "ESC * b 72 W".
        const bool digitRun = i > 0 && isDigit(b) && isDigit(bytes[i - 1]);
        if (!shown.empty() && !digitRun) shown += ' ';
        if (const char* name = controlName(b)) shown += name;
        else if (b > ' ' && b < 0x7F) shown += static_cast<char>(b);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", b);
            shown += hex;
        }
    }
    return shown;
}

std::string describeFault(const StreamFault& fault) { return "byte " + std::to_string(fault.offset) + ": " + fault.what; }

// The stream may be cut into pieces at any byte, as the unfinished head or data waits in the
// reader for the next call. False means either a fault, which every later call repeats, or a sink
// that asked to stop, which leaves no fault.
bool readCommands(CommandReader& r, const uint8_t* bytes, size_t size, const CommandSink& sink) {
    if (r.fault.found) return false;
    size_t i = 0;
    while (i < size) {
        if (r.dataPending) {
            const size_t available = size - i;
            // When nothing is gathered yet and this piece holds all the data, the sink gets a
            // pointer straight into the caller's bytes. Otherwise it points into r.data, which the
            // next awaitData clears. Either way the sink must use or copy the data before it
            // returns.
            if (r.data.empty() && available >= r.dataWanted) {
                const uint8_t* data = bytes + i;
                i += r.dataWanted;
                // Counted before emit, which takes offset as the command's end when data is
                // pending.
                r.offset += r.dataWanted;
                r.dataWanted = 0;
                if (!emit(r, r.pendingKind, r.pendingValue, data, sink)) return false;
                continue;
            }
            const size_t take = available < r.dataWanted ? available : r.dataWanted;
            r.data.insert(r.data.end(), bytes + i, bytes + i + take);
            i += take;
            r.offset += take;
            // With 72 bytes wanted and 22 left in this piece, 50 stay wanted and the next piece
            // goes on from there.
            r.dataWanted -= take;
            if (r.dataWanted == 0 && !emit(r, r.pendingKind, r.pendingValue, r.data.data(), sink)) return false;
            continue;
        }
        const uint8_t b = bytes[i];
        const bool ok = r.headLength == 0 ? startCommand(r, b, sink) : continueHead(r, b, sink);
        // Leaves before counting, so offset stays at the byte that caused the fault.
        if (r.fault.found) return false;
        ++i;
        ++r.offset;
        // The sink stopped the reading; the command's last byte has been counted by now.
        if (!ok) return false;
    }
    return true;
}

// To be called after the last piece, as only then is an unfinished command known to be a fault. A
// stream that ends between commands, even an empty one, gives true.
bool endCommands(CommandReader& r) {
    if (r.fault.found) return false;
    // Tested before headLength, which is also above zero while data is pending.
    if (r.dataPending) {
        // With 50 of 72 bytes still wanted, the message says 22 of its 72.
        const size_t got = static_cast<size_t>(r.pendingValue) - r.dataWanted;
        return fail(r, r.commandStart,
                    "the stream ends inside " + describeBytes(r.head, static_cast<size_t>(r.headLength)) + " (" +
                        std::to_string(got) + " of its " + std::to_string(r.pendingValue) + " data bytes)");
    }
    if (r.headLength > 0)
        return fail(r, r.commandStart,
                    "the stream ends inside the command " + describeBytes(r.head, static_cast<size_t>(r.headLength)));
    return true;
}
