// hzpage's stream reader on any bytes: the printer commands, and the sheets
// they print.
//
// Input: one byte of settings (bit 0: A4 rather than letter; the rest seeds
// the block sizes), then the stream.
//
// Properties: the commands are the same whether the stream comes in one
// block or in many (the same kinds, offsets, numbers and data, and the same
// fault at the same offset); they lie end to end from byte 0, and a stream
// read without a fault has ended exactly after its last command. Every
// sheet has the paper's size at its printer's grid (a receipt: the roll's
// width, at most the longest piece, at the roll's grid) and is numbered in
// turn.
// The sink stops the reader after a few sheets, so that a stream of form
// feeds cannot have it fill gigabytes of sheets.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pages/printer_commands.h"
#include "pages/printer_pages.h"

namespace {

constexpr int mostSheets = 4;          // sheets drawn before the sink stops the reader
constexpr size_t largestBlock = 300;

struct SeenCommand {
    CommandKind kind;
    uint64_t offset;
    size_t size;
    int value;
    std::string data;
    int rowBytes;
};

bool operator==(const SeenCommand& a, const SeenCommand& b) {
    return a.kind == b.kind && a.offset == b.offset && a.size == b.size && a.value == b.value && a.data == b.data &&
           a.rowBytes == b.rowBytes;
}

struct CommandRun {
    std::vector<SeenCommand> commands;
    StreamFault fault;
};

// The commands of the stream, read in blocks of the sizes given (all of it
// at once when `blocks` is null).
CommandRun readAllCommands(std::string_view stream, BlockSizes* blocks) {
    CommandRun run;
    CommandReader reader;
    auto sink = [&](const PrinterCommand& c) {
        const bool hasData = c.kind == CommandKind::pclRasterRow || c.kind == CommandKind::epsonBitImageColumns ||
                             c.kind == CommandKind::escposRaster;
        FUZZ_CHECK(c.kind == CommandKind::escposRaster ? c.rowBytes >= 0 && (c.rowBytes == 0 ? c.value == 0 : c.value % c.rowBytes == 0)
                                                       : c.rowBytes == 0,
                   "an image's data is whole rows");
        FUZZ_CHECK((c.data != nullptr) == (hasData && c.value > 0), "a command's data is there exactly when it has some");
        run.commands.push_back(SeenCommand{c.kind, c.offset, c.size, c.value,
                                           c.data ? std::string(reinterpret_cast<const char*>(c.data), c.value) : "",
                                           c.rowBytes});
        return true;
    };
    const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
    size_t at = 0;
    bool going = true;
    while (at < stream.size() && going) {
        const size_t n = blocks ? std::min(blocks->next(), stream.size() - at) : stream.size();
        going = readCommands(reader, bytes + at, n, sink);
        at += n;
    }
    if (going) endCommands(reader);
    run.fault = reader.fault;
    FUZZ_CHECK(reader.fault.found || reader.offset == stream.size(), "a stream read without a fault is read to its end");
    return run;
}

void checkCommands(std::string_view stream, uint8_t seed) {
    const CommandRun whole = readAllCommands(stream, nullptr);
    BlockSizes blocks(seed, largestBlock);
    const CommandRun split = readAllCommands(stream, &blocks);
    FUZZ_CHECK(whole.commands.size() == split.commands.size(), "as many commands in blocks as in one piece: " +
                                                                 std::to_string(whole.commands.size()) + " and " +
                                                                 std::to_string(split.commands.size()));
    for (size_t i = 0; i < whole.commands.size(); ++i)
        FUZZ_CHECK(whole.commands[i] == split.commands[i],
                   "command " + std::to_string(i) + " is the same in blocks as in one piece");
    FUZZ_CHECK(whole.fault.found == split.fault.found && whole.fault.offset == split.fault.offset &&
                   whole.fault.what == split.fault.what,
               "the same fault in blocks as in one piece: '" + whole.fault.what + "' and '" + split.fault.what + "'");

    uint64_t next = 0;
    for (const SeenCommand& c : whole.commands) {
        FUZZ_CHECK(c.offset == next && c.size > 0, "commands lie end to end");
        next = c.offset + c.size;
    }
    if (whole.fault.found) {
        FUZZ_CHECK(whole.fault.offset >= (whole.commands.empty() ? 0 : whole.commands.back().offset) &&
                       whole.fault.offset <= stream.size() && !whole.fault.what.empty(),
                   "a fault lies after the commands read, inside the stream, and says what it is");
    } else {
        FUZZ_CHECK(next == stream.size(), "a stream without a fault is its commands and nothing more");
    }
}

void checkPages(std::string_view stream, bool a4, uint8_t seed) {
    const Paper& paper = a4 ? a4Paper() : letterPaper();
    PageReader reader;
    startPages(reader, paper);
    int sheets = 0;
    auto sink = [&](const PrintedPage& page) {
        ++sheets;
        FUZZ_CHECK(page.number == sheets, "sheets are numbered in turn");
        const bool pcl = page.language == PrinterLanguage::pcl;
        if (page.language == PrinterLanguage::escpos) {
            FUZZ_CHECK(page.width == escposNarrowRoll || page.width == escposWideRoll || page.width == escposWideRoll180,
                       "a receipt is as wide as a roll");
            FUZZ_CHECK(page.dotsPerInchAcross == escposGridOf(page.width) && page.dotsPerInchDown == page.dotsPerInchAcross,
                       "a receipt is at its roll's grid");
            FUZZ_CHECK(page.height > 0 && page.height <= escposLongestPiece, "a receipt is a piece of roll, not too long");
            FUZZ_CHECK(std::abs(page.heightPoints - page.height * pointsPerInch / page.dotsPerInchDown) < 1e-6,
                       "a receipt's size is its dots'");
        } else {
            FUZZ_CHECK(pcl || page.language == PrinterLanguage::epson, "a sheet is of a known printer");
            const int across = pcl ? pclDotsPerInch : epsonDotsPerInchAcross;
            const int down = pcl ? pclDotsPerInch : epsonDotsPerInchDown;
            FUZZ_CHECK(page.dotsPerInchAcross == across && page.dotsPerInchDown == down, "a sheet is at its printer's grid");
            FUZZ_CHECK(std::abs(page.width - paper.widthPoints / pointsPerInch * across) <= 1 &&
                           std::abs(page.height - paper.heightPoints / pointsPerInch * down) <= 1,
                       "a sheet is the paper's size");
        }
        FUZZ_CHECK(page.stride == static_cast<size_t>((page.width + 7) / 8) && page.dots != nullptr,
                   "a sheet's rows hold its width");
        // Reading every row's last byte puts the sheet's whole extent in
        // reach of the address checks.
        volatile uint8_t last = 0;
        for (int y = 0; y < page.height; ++y) last = last | page.dots[static_cast<size_t>(y) * page.stride + page.stride - 1];
        return sheets < mostSheets;
    };
    BlockSizes blocks(seed, largestBlock);
    const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
    size_t at = 0;
    while (at < stream.size()) {
        const size_t n = std::min(blocks.next(), stream.size() - at);
        if (!readPages(reader, bytes + at, n, sink)) break;
        at += n;
    }
    endPages(reader, sink);
    FUZZ_CHECK(reader.pagesDone == sheets && sheets <= mostSheets, "every sheet given out was counted");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in{data, size};
    const uint8_t settings = in.byte();
    const std::string_view stream = in.rest();
    checkCommands(stream, settings);
    checkPages(stream, settings & 1, settings);
    return 0;
}
