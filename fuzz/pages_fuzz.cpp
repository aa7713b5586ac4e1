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
// turn; a PCL or Epson sheet holds exactly the dots of a plain drawing of
// the commands (dot by dot, as the printers place them), to its last row
// and column. The sink stops the reader after a few sheets, so that a
// stream of form feeds cannot have it fill gigabytes of sheets. Inputs run
// to 64 KiB (fuzz/pages.options), so that a stream can print to the bottom
// of a sheet.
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

// ---- The reference: the commands drawn one dot at a time ----

using Sheet = std::vector<uint8_t>;  // rows of stride bytes, bit 7 leftmost, 1 for ink

struct Reference {
    int width = 0, height = 0;
    size_t stride = 0;
    std::vector<Sheet> sheets;  // as given out, at most mostSheets
};

// Draws `commands` (a stream read in one piece) as the printers would.
Reference drawReference(const std::vector<SeenCommand>& commands, const Paper& paper) {
    Reference ref;
    enum { none, pcl, epson } language = none;
    int blankSheetsDue = 0;
    Sheet sheet, overflow;
    bool marked = false, overflowMarked = false;
    bool resolutionSet = false, rasterOn = false;
    int rasterRow = pclFirstRasterRow;
    const int rasterLeft = isA4(paper) ? pclLogicalPageLeftA4 : pclLogicalPageLeft;
    int headX = 0, feed = 0, spacing = epsonDefaultSpacing;
    auto give = [&] {
        if (ref.sheets.size() < static_cast<size_t>(mostSheets)) ref.sheets.push_back(sheet);
        std::fill(sheet.begin(), sheet.end(), 0);
        marked = false;
        return ref.sheets.size() < static_cast<size_t>(mostSheets);
    };
    auto ink = [&](Sheet& on, int x, int y) {
        if (x >= 0 && x < ref.width && y >= 0)
            on[static_cast<size_t>(y) * ref.stride + static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    };
    auto startWithOverflow = [&] {
        for (size_t i = 0; i < static_cast<size_t>(std::min(epsonPassRows, ref.height)) * ref.stride; ++i)
            sheet[i] = overflow[i];
        marked = overflowMarked;
        std::fill(overflow.begin(), overflow.end(), 0);
        overflowMarked = false;
    };
    bool going = true;     // no fault and no stop yet
    bool stopped = false;  // the sink's limit of sheets was reached
    auto giveOrStop = [&] {
        stopped = !give();
        return !stopped;
    };
    for (const SeenCommand& c : commands) {
        if (!going) break;
        const bool isPcl = c.kind == CommandKind::pclPrinterReset || c.kind == CommandKind::pclRasterResolution ||
                           c.kind == CommandKind::pclStartRaster || c.kind == CommandKind::pclRasterEnd ||
                           c.kind == CommandKind::pclRasterRow;
        if (language == none) {
            if (c.kind == CommandKind::pageEject) {
                ++blankSheetsDue;
                continue;
            }
            language = isPcl ? pcl : epson;
            const int across = language == pcl ? pclDotsPerInch : epsonDotsPerInchAcross;
            const int down = language == pcl ? pclDotsPerInch : epsonDotsPerInchDown;
            ref.width = static_cast<int>(std::lround(paper.widthPoints / pointsPerInch * across));
            ref.height = static_cast<int>(std::lround(paper.heightPoints / pointsPerInch * down));
            ref.stride = static_cast<size_t>((ref.width + 7) / 8);
            sheet.assign(ref.stride * static_cast<size_t>(ref.height), 0);
            overflow.assign(ref.stride * epsonPassRows, 0);
            for (; blankSheetsDue > 0 && going; --blankSheetsDue) going = giveOrStop();
            if (!going) break;
        }
        if (c.kind != CommandKind::pageEject && isPcl != (language == pcl)) break;  // a fault: the other printer's command
        if (language == pcl) {
            switch (c.kind) {
            case CommandKind::pclPrinterReset:
                if (marked) going = giveOrStop();
                resolutionSet = rasterOn = false;
                rasterRow = pclFirstRasterRow;
                break;
            case CommandKind::pclRasterResolution:
                if (c.value != pclRasterResolution) going = false;
                resolutionSet = true;
                break;
            case CommandKind::pclStartRaster:
                if (c.value > 1 || !resolutionSet) going = false;
                rasterOn = true;
                break;
            case CommandKind::pclRasterEnd: rasterOn = false; break;
            case CommandKind::pclRasterRow:
                if (!rasterOn) {
                    going = false;
                    break;
                }
                for (int i = 0; i < c.value && rasterRow < ref.height; ++i)
                    for (int bit = 0; bit < 8; ++bit)
                        if (static_cast<uint8_t>(c.data[i]) & (0x80 >> bit)) ink(sheet, rasterLeft + 8 * i + bit, rasterRow);
                ++rasterRow;
                marked = true;
                break;
            case CommandKind::pageEject:
                rasterRow = pclFirstRasterRow;
                going = giveOrStop();
                break;
            default: break;
            }
            continue;
        }
        switch (c.kind) {
        case CommandKind::epsonLineSpacing: spacing = c.value; break;
        case CommandKind::epsonBitImageColumns: {
            marked = true;
            const int top = (feed + epsonFeedPerRow / 2) / epsonFeedPerRow;
            const int left = epsonLeftMargin + headX;
            headX += c.value;
            for (int column = 0; column < c.value; ++column)
                for (int pin = 0; pin < epsonPassRows; ++pin) {
                    if (!(static_cast<uint8_t>(c.data[column]) & (0x80 >> pin))) continue;
                    const int y = top + pin;
                    if (y >= epsonFormRows) {
                        ink(overflow, left + column, y - epsonFormRows);
                    } else if (y < ref.height) {
                        ink(sheet, left + column, y);
                    }
                }
            if (c.value > 0 && top + epsonPassRows > epsonFormRows) overflowMarked = true;
            break;
        }
        case CommandKind::epsonTab: headX = (headX / epsonTabStop + 1) * epsonTabStop; break;
        case CommandKind::epsonCarriageReturn: headX = 0; break;
        case CommandKind::epsonSpace: headX += epsonSpaceWidth; break;
        case CommandKind::epsonLineFeed:
            headX = 0;
            feed += spacing;
            while (feed >= epsonFormFeed && going) {
                feed -= epsonFormFeed;
                going = giveOrStop();
                startWithOverflow();
            }
            break;
        case CommandKind::pageEject:
            headX = feed = 0;
            std::fill(overflow.begin(), overflow.end(), 0);
            overflowMarked = false;
            going = giveOrStop();
            break;
        default: break;
        }
    }
    // The sheet in progress goes out also after a fault, as endPages gives it.
    if (!stopped && language != none && marked) giveOrStop();
    if (!stopped && overflowMarked) {
        startWithOverflow();
        give();
    }
    return ref;
}

// Each sheet the reader gave out is the reference's, dot for dot.
void checkDots(const std::vector<Sheet>& read, const Reference& ref) {
    FUZZ_CHECK(read.size() == ref.sheets.size(), "as many sheets as the commands print: " + std::to_string(read.size()) +
                                                     " and " + std::to_string(ref.sheets.size()));
    for (size_t n = 0; n < read.size(); ++n) {
        if (read[n] == ref.sheets[n]) continue;
        FUZZ_CHECK(read[n].size() == ref.sheets[n].size(), "a sheet is as large as its drawing");
        size_t at = 0;
        while (read[n][at] == ref.sheets[n][at]) ++at;
        FUZZ_CHECK(false, "sheet " + std::to_string(n + 1) + " differs from the drawing of its commands in byte " +
                              std::to_string(at % ref.stride) + " of row " + std::to_string(at / ref.stride) +
                              " (of " + std::to_string(ref.height) + " rows)");
    }
}

void checkPages(std::string_view stream, bool a4, uint8_t seed) {
    const Paper& paper = a4 ? a4Paper() : letterPaper();
    static PageReader reader;
    startPages(reader, paper);
    int sheets = 0;
    std::vector<Sheet> read;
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
        read.emplace_back(page.dots, page.dots + page.stride * static_cast<size_t>(page.height));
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
    // The drawing knows PCL and Epson; a receipt's rolls are checked above.
    if (reader.language != PrinterLanguage::escpos)
        checkDots(read, drawReference(readAllCommands(stream, nullptr).commands, paper));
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
