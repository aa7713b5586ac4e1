// The command reader: the commands of both printer languages with their
// offsets, the same however the bytes are cut into blocks, and the faults
// that name where a stream leaves them.
#include "pages/printer_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// These short names are what the expected strings below are written in. The switch has no default,
// so a compiler that warns about unhandled enumerators points at a kind added later; until it gets
// a case it reads as "?".
const char* kindName(CommandKind kind) {
    switch (kind) {
    case CommandKind::pageEject: return "FF";
    case CommandKind::pclPrinterReset: return "reset";
    case CommandKind::pclRasterResolution: return "dpi";
    case CommandKind::pclStartRaster: return "start";
    case CommandKind::pclRasterEnd: return "end";
    case CommandKind::pclRasterRow: return "row";
    case CommandKind::epsonLineSpacing: return "spacing";
    case CommandKind::epsonBitImageColumns: return "image";
    case CommandKind::epsonTab: return "tab";
    case CommandKind::epsonCarriageReturn: return "CR";
    case CommandKind::epsonLineFeed: return "LF";
    case CommandKind::epsonSpace: return "space";
    case CommandKind::escposReset: return "init";
    case CommandKind::escposPaperFeed: return "feed";
    case CommandKind::escposRaster: return "raster";
    case CommandKind::escposCut: return "cut";
    }
    return "?";
}

// Each command as "offset:kind[=value][/data bytes in hex]", one space
// between them; a fault as "! offset what".
std::string readInBlocks(const std::string& stream, size_t blockSize) {
    // One reader serves the whole stream, so a command cut by the end of a block has to be carried
    // over to the next call in the reader's state. The comparisons of block sizes rest on that.
    // blockSize must not be 0 for a stream that has bytes, or the loop below would never move on.
    CommandReader reader;
    std::string seen;
    auto sink = [&](const PrinterCommand& c) {
        if (!seen.empty()) seen += ' ';
        seen += std::to_string(c.offset) + ":" + kindName(c.kind);
        // A value of 0 is left out: an empty row reads "row", and a cut that feeds nothing reads
        // "cut" whichever mode it was written in.
        if (c.value != 0) seen += "=" + std::to_string(c.value);
        // Where there is data, value is its length in bytes, so 2 rows of 2 bytes read
        // "raster=4/1a8000ff". The slash depends on the pointer alone, so the expected plain "row"
        // and "image" also pin that empty ones come with a null data pointer.
        if (c.data) {
            seen += '/';
            for (int i = 0; i < c.value; ++i) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02x", c.data[i]);
                seen += hex;
            }
        }
        return true;
    };
    const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
    bool ok = true;
    for (size_t at = 0; ok && at < stream.size(); at += blockSize)
        ok = readCommands(reader, bytes + at, std::min(blockSize, stream.size() - at), sink);
    // Only the end of the stream can show that the last command is incomplete. The result is not
    // needed here, because a fault found at the end stands in reader.fault as well.
    if (ok) endCommands(reader);
    // The leading space is written even when no command came before, which is why the expected
    // text of a fault at the very start begins with " ! 0".
    if (reader.fault.found) seen += " ! " + std::to_string(reader.fault.offset) + " " + reader.fault.what;
    return seen;
}

// Takes numbers so that the result can hold NUL bytes, at which a plain literal would end on its
// way into a std::string.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// The offsets add up from the sizes of the commands: ESC*t100R is 7 bytes, ESC*r0A 5 and ESC*rB 4,
// which gives 0, 7, 12 and 16. Literals are split, as in "\x1b" "E", because a hex escape takes in
// the hex digits that follow it, and E and 3 are such digits.
TEST(PrinterCommands, BothLanguagesAsTheSuiteWritesThem) {
    const struct {
        const char* name;
        std::string stream;
        std::string commands;
    } cases[] = {
        {"hzpcl's prologue and epilogue", "\x1b*t100R\x1b*r0A\x1b*rB\x1b" "E", "0:dpi=100 7:start 12:end 16:reset"},
        {"raster rows, data of any byte, an empty row", "\x1b*r0A\x1b*b3W" + bytes({0x00, 0x1b, 0x0c}) + "\x1b*b0W\x0c",
         "0:start 5:row=3/001b0c 13:row 18:FF"},
        {"a row header without a number is an empty row", "\x1b*bW", "0:row"},
        {"leading zeros", "\x1b*b002W" + bytes({0xff, 0x01}), "0:row=2/ff01"},
        {"hzepson's prologue and a line", "\x1b" "3\x18\r\n\t\x1bL" + bytes({2, 0, 0x1a, 0x80}) + "\r\n\x0c",
         "0:spacing=24 3:CR 4:LF 5:tab 6:image=2/1a80 12:CR 13:LF 14:FF"},
        {"an empty bit image, spaces", "\x1b" "3\x18  \x1bL" + bytes({0, 0}), "0:spacing=24 3:space 4:space 5:image"},
        {"a bit image of 256 columns", "\x1bL" + bytes({0, 1}) + std::string(256, '\0'),
         "0:image=256/" + std::string(512, '0')},
        {"form feeds before the language is known", "\x0c\x0c\x1b" "E", "0:FF 1:FF 2:reset"},
        {"hzescpos's prologue, a line, the end",
         "\x1b@\x1dv0" + bytes({0, 2, 0, 2, 0, 0x1a, 0x80, 0x00, 0xff}) + "\x1bJ\x08\x1bJ\x78\x1dV\x42" + bytes({0}),
         "0:init 2:raster=4/1a8000ff 14:feed=8 17:feed=120 20:cut"},
        {"cuts of every mode, an empty image of mode 48",
         "\x1dV" + bytes({0}) + "\x1dV1\x1dV" + bytes({0x41, 5}) + "\x1dv0" + bytes({48, 48, 0, 0, 0}),
         "0:cut 3:cut 6:cut=5 10:raster"},
    };
    for (const auto& c : cases) {
        // Blocks of one byte cut a command at each place it can be cut; the other small sizes let
        // a block finish one command and begin the next.
        for (size_t block : {c.stream.size(), size_t{1}, size_t{2}, size_t{3}, size_t{7}})
            EXPECT_EQ(readInBlocks(c.stream, block), c.commands) << c.name << ", blocks of " << block;
        // The commands cover the stream, each from its offset for its size.
        CommandReader reader;
        uint64_t next = 0;
        readCommands(reader, reinterpret_cast<const uint8_t*>(c.stream.data()), c.stream.size(),
                     [&](const PrinterCommand& command) {
                         EXPECT_EQ(command.offset, next) << c.name;
                         // The size has to count head and data: the row at 5 with 3 data bytes is
                         // 5 + 3 = 8 long, so the next command must start at 13. A gap or an
                         // overlap fails at the next command, an early stop at the last check.
                         next = command.offset + command.size;
                         return true;
                     });
        EXPECT_EQ(next, c.stream.size()) << c.name;
    }
}

TEST(PrinterCommands, DataSplitAcrossManyBlocksArrivesWhole) {
    std::string row(3000, '\0');
    // The low bytes of multiples of 7 run through all 256 values, ESC and FF among them, so the
    // row arrives whole only if its data is taken by count and not searched for commands.
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<char>(i * 7);
    const std::string stream = "\x1b*r0A\x1b*b3000W" + row + "\x1b*b1W\x55";
    const std::string whole = readInBlocks(stream, stream.size());
    // A block of 2999 ends 14 bytes before the row does; the smaller sizes spread the row over
    // several blocks.
    for (size_t block : {size_t{1}, size_t{5}, size_t{64}, size_t{1000}, size_t{2999}})
        EXPECT_EQ(readInBlocks(stream, block), whole) << "blocks of " << block;
    // Results that agree with each other could still be wrong together, so the text is checked
    // too. The row's head is 8 bytes, which puts the next row at 5 + 8 + 3000 = 3013.
    EXPECT_NE(whole.find("5:row=3000/00070e15"), std::string::npos);
    EXPECT_NE(whole.find(" 3013:row=1/55"), std::string::npos);
}

// A fault names the offset where its command begins, and nothing after it is read.
TEST(PrinterCommands, AnythingElseIsAFaultAtItsOffset) {
    // A surplus data byte counts as the start of a new command: the row at 5 takes 5 + 2 bytes, so
    // its third byte is the fault at 12. The number limit is tried one above, at 32768, while six
    // digits are refused before the final letter. The image of 65535 rows of 65535 bytes is
    // refused on its head alone, as no data follows it in the stream.
    const struct {
        const char* name;
        std::string stream;
        // Being only the tail, it may leave out commands that were read before the fault.
        std::string ending;  // the end of what readInBlocks gives
    } cases[] = {
        {"an unknown PCL escape", "\x1b*t100R\x1b(s0P\x1b" "E", "0:dpi=100 ! 7 unknown command ESC ( s 0 P in a PCL stream"},
        {"a raster row longer than declared", "\x1b*r0A\x1b*b2W" + bytes({1, 2, 3}) + "\x1b*rB",
         "5:row=2/0102 ! 12 0x03 is no printer command in a PCL stream"},
        {"a text file", "Hello\n", " ! 0 'H' (0x48) is no printer command"},
        {"an unknown Epson escape", "\x1b" "3\x18\x1b@", "0:spacing=24 ! 3 unknown command ESC @ in an Epson stream"},
        {"an Epson command in a PCL stream", "\x1b" "E\r", "0:reset ! 2 CR is no printer command in a PCL stream"},
        {"a PCL command in an Epson stream", "\r\x1b*b0W", "0:CR ! 1 unknown command ESC * in an Epson stream"},
        {"a PCL number too long", "\x1b*b123456W", " ! 0 ESC * b 123456: the number is above 32767"},
        {"a PCL number above the limit", "\x1b*b32768W", " ! 0 ESC * b 32768 W: the number is above 32767"},
        {"a lower-case final", "\x1b*b5w", " ! 0 unknown command ESC * b 5 w"},
        {"cut inside a raster row", "\x1b*r0A\x1b*b4W" + bytes({1, 2}),
         "0:start ! 5 the stream ends inside ESC * b 4 W (2 of its 4 data bytes)"},
        {"cut inside a bit image", "\x1bL" + bytes({3, 0, 9}), " ! 0 the stream ends inside ESC L 0x03 NUL (1 of its 3 data bytes)"},
        {"cut inside a head", "\x1b*t10", " ! 0 the stream ends inside the command ESC * t 10"},
        {"a lone escape at the end", "\x0c\x1b", "0:FF ! 1 the stream ends inside the command ESC"},
        {"a form feed in an ESC/POS stream", "\x1b@\x0c", "0:init ! 2 FF is no printer command in an ESC/POS stream"},
        {"an Epson command in an ESC/POS stream", "\x1b@\x1bL", "0:init ! 2 unknown command ESC L in an ESC/POS stream"},
        {"an ESC/POS command in an Epson stream", "\r\x1dV1", "0:CR ! 1 GS is no printer command in an Epson stream"},
        {"a raster image of double size", "\x1dv0" + bytes({1}), " ! 0 unknown command GS v 0 0x01"},
        {"a cut of no known mode", "\x1dV" + bytes({2}), " ! 0 unknown command GS V 0x02 in an ESC/POS stream"},
        {"cut inside a raster image", "\x1dv0" + bytes({0, 1, 0, 2, 0, 0xff}),
         " ! 0 the stream ends inside GS v 0 NUL 0x01 NUL 0x02 NUL (1 of its 2 data bytes)"},
        {"a raster image too large to be a receipt's", "\x1dv0" + bytes({0, 0xff, 0xff, 0xff, 0xff}),
         " ! 0 GS v 0 NUL 0xFF 0xFF 0xFF 0xFF: an image of more than 16777216 bytes"},
    };
    for (const auto& c : cases) {
        for (size_t block : {c.stream.size(), size_t{1}}) {
            const std::string seen = readInBlocks(c.stream, block);
            // Without this the subtraction below would wrap around for a text shorter than the
            // ending, and substr would throw.
            ASSERT_GE(seen.size(), c.ending.size()) << c.name << ": " << seen;
            EXPECT_EQ(seen.substr(seen.size() - c.ending.size()), c.ending) << c.name << ", blocks of " << block;
        }
    }
}

TEST(PrinterCommands, NothingIsReadAfterAFault) {
    CommandReader reader;
    int commands = 0;
    // Counts the commands and stays true, so that only the fault can end the reading.
    auto sink = [&](const PrinterCommand&) { return ++commands > 0; };
    const std::string bad = "\x0c?\x0c";
    EXPECT_FALSE(readCommands(reader, reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), sink));
    // A form feed is good by itself, but the reader stays in its fault: a new block is refused,
    // and so is the end of the stream.
    EXPECT_FALSE(readCommands(reader, reinterpret_cast<const uint8_t*>("\x0c"), 1, sink));
    EXPECT_FALSE(endCommands(reader));
    EXPECT_EQ(commands, 1);
    // The fault is still the one at '?', not replaced by the calls made after it.
    EXPECT_EQ(reader.fault.offset, 1u);
}

}  // namespace
