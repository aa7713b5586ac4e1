// The text encodings on any bytes, in each HZ_ENCODING mode: the scan that
// tells what a text is, reading UTF-8 into GB2312 codes for the printers
// and for the editor, and writing codes back as UTF-8.
//
// Input: three bytes of settings (the mode; seeds for the block sizes and
// for the room given to each conversion), then the text.
//
// Properties:
//   - the scan's verdict is that of a plain reading of the UTF-8 rules, the
//     same in blocks as in one piece, and leads to the reading the mode
//     says (refused only in UTF-8 mode, for text that is not UTF-8);
//   - reading stops as invalid exactly where the scan found the text
//     invalid; the editor's reading is the start of the printers' (they
//     differ only where a character would not come back);
//   - round trip: a text the editor's reading takes whole, written back as
//     UTF-8 after the byte-order mark it began with, if any, is the text
//     again, byte for byte; so is the UTF-8 that any GB2312 text is written
//     as, read and written once more;
//   - with the text's own codes, the editor's reading and writing give back
//     any valid UTF-8, GB18030 (also read leniently: any bytes) and Big5
//     text byte for byte;
//   - no conversion writes past the room it is given, whatever the room:
//     every output buffer is exactly that size, for the address checks.
#include <algorithm>
#include <memory>
#include <string>

#include "text/own_codes.h"
#include "text/text_encoding.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr size_t largestBlock = 200;
const std::string_view byteOrderMark(reinterpret_cast<const char*>(utf8ByteOrderMark), utf8ByteOrderMarkSize);

// The UTF-8 rules read plainly, one sequence at a time: where the first
// sequence that is no UTF-8 starts (one cut short by the text's end
// included), or npos.
size_t firstInvalid(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        int more;
        uint32_t c, least;
        if (b >= 0xC2 && b <= 0xDF) more = 1, c = b & 0x1F, least = 0x80;
        else if (b >= 0xE0 && b <= 0xEF) more = 2, c = b & 0x0F, least = 0x800;
        else if (b >= 0xF0 && b <= 0xF4) more = 3, c = b & 0x07, least = 0x10000;
        else return i;
        if (i + more >= text.size()) return i;  // cut short by the text's end
        for (int k = 1; k <= more; ++k) {
            const auto t = static_cast<uint8_t>(text[i + k]);
            if ((t & 0xC0) != 0x80) return i;
            c = c << 6 | (t & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return i;
        i += static_cast<size_t>(more) + 1;
    }
    return std::string_view::npos;
}

TextScan scanInBlocks(std::string_view text, BlockSizes* blocks) {
    TextScan scan;
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    size_t at = 0;
    while (at < text.size()) {
        const size_t n = blocks ? std::min(blocks->next(), text.size() - at) : text.size();
        scanText(scan, p + at, n);
        at += n;
    }
    finishScan(scan);
    return scan;
}

void checkScan(std::string_view text, const TextScan& scan) {
    const std::string_view own = text.substr(0, text.find(static_cast<char>(endOfText)));
    const size_t invalid = firstInvalid(own);
    FUZZ_CHECK(scan.valid == (invalid == std::string_view::npos),
               "the scan finds the text " + std::string(scan.valid ? "valid" : "invalid") + " as the rules do: " +
                   hexOf(own));
    if (!scan.valid) {
        FUZZ_CHECK(scan.invalidAt == invalid, "the scan finds the first fault at " + std::to_string(invalid) +
                                                  ", not " + std::to_string(scan.invalidAt) + ": " + hexOf(own));
        return;
    }
    FUZZ_CHECK(scan.textBytes == own.size(), "the text is what comes before its Ctrl-Z");
    FUZZ_CHECK(scan.ended == (own.size() < text.size()), "a Ctrl-Z ends the text");
    FUZZ_CHECK(scan.highByte == std::any_of(own.begin(), own.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; }),
               "a byte of 0x80 or more is seen");
    FUZZ_CHECK(scan.crlf == (own.find("\r\n") != std::string_view::npos), "a CR LF is seen");
    FUZZ_CHECK(scan.byteOrderMark == own.starts_with(byteOrderMark), "a byte-order mark is seen where the text begins");
}

bool sameVerdict(const TextScan& a, const TextScan& b) {
    if (a.valid != b.valid) return false;
    if (!a.valid) return a.invalidAt == b.invalidAt;
    return a.textBytes == b.textBytes && a.ended == b.ended && a.highByte == b.highByte && a.crlf == b.crlf &&
           a.byteOrderMark == b.byteOrderMark;
}

// Room for the next conversion: from a byte up to a little more than the
// room that always takes the whole block; after a conversion that found too
// little room to take anything, that room, so every conversion ends.
struct Rooms {
    BlockSizes sizes;
    bool stalled = false;
    size_t next(size_t always) { return stalled ? always : std::min(sizes.next(), always + 8); }
};

struct Decoded {
    std::string codes;
    DecodeStop stop = DecodeStop::done;
    Utf8Decoder decoder;
};

// Reads UTF-8 in blocks, each conversion into a buffer of the room given
// and no larger, until the text is read or reading stops.
Decoded decodeInBlocks(std::string_view text, DecodePurpose purpose, BlockSizes& blocks, Rooms& rooms) {
    Decoded d;
    d.decoder.purpose = purpose;
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    size_t at = 0;
    while (at < text.size()) {
        const size_t block = std::min(blocks.next(), text.size() - at);
        size_t used = 0;
        while (used < block) {
            const size_t always = decodedRoom(block - used);
            const size_t room = rooms.next(always);
            std::unique_ptr<uint8_t[]> out(new uint8_t[room]);
            const DecodeStep step = decodeUtf8(d.decoder, p + at + used, block - used, out.get(), room);
            FUZZ_CHECK(step.read <= block - used && step.written <= room, "a read stays inside its block and room");
            d.codes.append(reinterpret_cast<const char*>(out.get()), step.written);
            used += step.read;
            rooms.stalled = step.stop == DecodeStop::full && step.read == 0 && step.written == 0;
            if (step.stop == DecodeStop::full) {
                FUZZ_CHECK(room < always, "the room decodedRoom promises takes the whole block");
                continue;
            }
            if (step.stop != DecodeStop::done) {
                d.stop = step.stop;
                return d;
            }
            FUZZ_CHECK(used == block, "a read that is done has used its block");
        }
        at += block;
    }
    d.stop = finishDecode(d.decoder);
    return d;
}

struct Encoded {
    std::string text;
    EncodeStop stop = EncodeStop::done;
    uint64_t taken = 0;
};

Encoded encodeInBlocks(std::string_view codes, BlockSizes& blocks, Rooms& rooms) {
    Encoded e;
    Utf8Encoder encoder;
    const auto* p = reinterpret_cast<const uint8_t*>(codes.data());
    size_t at = 0;
    while (at < codes.size()) {
        const size_t block = std::min(blocks.next(), codes.size() - at);
        size_t used = 0;
        while (used < block) {
            const size_t always = encodedRoom(block - used);
            const size_t room = rooms.next(always);
            std::unique_ptr<uint8_t[]> out(new uint8_t[room]);
            const EncodeStep step = encodeUtf8(encoder, p + at + used, block - used, out.get(), room);
            FUZZ_CHECK(step.read <= block - used && step.written <= room, "a write stays inside its block and room");
            e.text.append(reinterpret_cast<const char*>(out.get()), step.written);
            used += step.read;
            rooms.stalled = step.stop == EncodeStop::full && step.read == 0 && step.written == 0;
            if (step.stop == EncodeStop::full) {
                FUZZ_CHECK(room < always, "the room encodedRoom promises takes the whole block");
                continue;
            }
            if (step.stop == EncodeStop::unwritable) {
                e.stop = step.stop;
                e.taken = encoder.taken;
                return e;
            }
            FUZZ_CHECK(used == block, "a write that is done has used its block");
        }
        at += block;
    }
    e.stop = finishEncode(encoder);
    e.taken = encoder.taken;
    return e;
}

// UTF-8 that the editor's reading takes whole comes back as itself, the
// byte-order mark the reading skipped put back first, as a writer does.
void checkRoundTrip(std::string_view text, BlockSizes& blocks, Rooms& rooms, const char* what) {
    const Decoded read = decodeInBlocks(text, DecodePurpose::edit, blocks, rooms);
    if (read.stop != DecodeStop::done) return;
    FUZZ_CHECK(read.decoder.markSkipped == text.starts_with(byteOrderMark),
               std::string(what) + ": the reading skips a byte-order mark at the start, and only there");
    const Encoded back = encodeInBlocks(read.codes, blocks, rooms);
    FUZZ_CHECK(back.stop == EncodeStop::done, std::string(what) + ": a text read whole writes back whole");
    const std::string written = (read.decoder.markSkipped ? std::string(byteOrderMark) : std::string()) + back.text;
    FUZZ_CHECK(written == text, std::string(what) + ": a text read whole writes back as itself: " + hexOf(text) +
                                    " came back as " + hexOf(written));
}

// The editor's reading and writing with the text's own codes: a text read
// whole in `encoding` (UTF-8, or GB18030 and Big5, strictly or leniently)
// and written back, its byte-order mark first, is the text byte for byte;
// one that needs more own codes than there are is read up to there, and that
// start goes back as it was.
void checkOwnCodesRoundTrip(std::string_view text, TextEncoding encoding, bool lenient, BlockSizes& blocks) {
    static constexpr uint8_t gb18030Mark[] = {0x84, 0x31, 0x95, 0x33};
    auto own = std::make_unique<OwnCodes>();
    Utf8Decoder decoder;
    decoder.purpose = DecodePurpose::edit;
    decoder.own = own.get();
    decoder.lenient = lenient;
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    std::string codes;
    size_t at = 0;
    bool cut = false;
    while (at < text.size() && !cut) {
        const size_t block = std::min(blocks.next(), text.size() - at);
        std::unique_ptr<uint8_t[]> out(new uint8_t[decodedRoom(block)]);
        const DecodeStep step = encoding == TextEncoding::utf8
                                    ? decodeUtf8(decoder, p + at, block, out.get(), decodedRoom(block))
                                    : decodeMultibyte(decoder, encoding, p + at, block, out.get(), decodedRoom(block));
        codes.append(reinterpret_cast<const char*>(out.get()), step.written);
        if (step.stop == DecodeStop::noCodeLeft) {
            FUZZ_CHECK(own->count == ownCodeCapacity, "a reading runs out of own codes only when all are taken");
            cut = true;
        } else if (step.stop != DecodeStop::done) {
            return;  // no text of the encoding
        }
        at += step.read;
    }
    if (!cut && decoder.carried) return;  // cut short at the end: the editor keeps its bytes apart
    Utf8Encoder encoder;
    encoder.own = own.get();
    std::unique_ptr<uint8_t[]> out(new uint8_t[encodedRoom(codes.size())]);
    const auto* c = reinterpret_cast<const uint8_t*>(codes.data());
    const EncodeStep back = encoding == TextEncoding::utf8
                                ? encodeUtf8(encoder, c, codes.size(), out.get(), encodedRoom(codes.size()))
                                : encodeMultibyte(encoder, encoding, c, codes.size(), out.get(), encodedRoom(codes.size()));
    FUZZ_CHECK(back.stop == EncodeStop::done, "a text read with own codes writes back whole");
    std::string written(reinterpret_cast<const char*>(out.get()), back.written);
    if (decoder.markSkipped)
        written.insert(0, encoding == TextEncoding::utf8 ? std::string(byteOrderMark)
                                                         : std::string(reinterpret_cast<const char*>(gb18030Mark), 4));
    const std::string_view read = cut ? text.substr(0, decoder.taken) : text;
    FUZZ_CHECK(written == read, "a text read with own codes writes back as itself: " + hexOf(std::string(read)) +
                                    " came back as " + hexOf(written));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in{data, size};
    static const EncodingMode modes[] = {EncodingMode::automatic, EncodingMode::gb2312, EncodingMode::utf8};
    const EncodingMode mode = modes[in.byte() % 3];
    BlockSizes blocks(in.byte(), largestBlock);
    Rooms rooms{BlockSizes(in.byte(), 2 * largestBlock)};
    const std::string_view text = in.rest();

    const TextScan whole = scanInBlocks(text, nullptr);
    BlockSizes scanBlocks = blocks;
    const TextScan split = scanInBlocks(text, &scanBlocks);
    checkScan(text, whole);
    FUZZ_CHECK(sameVerdict(whole, split), "the scan's verdict is the same in blocks as in one piece");

    TextEncoding reading{};
    const bool taken = chooseReading(mode, whole, reading);
    FUZZ_CHECK(taken || (mode == EncodingMode::utf8 && !whole.valid), "only UTF-8 mode refuses, and only non-UTF-8");
    if (mode == EncodingMode::gb2312) FUZZ_CHECK(reading == TextEncoding::gb2312, "GB2312 mode reads byte for byte");
    if (mode == EncodingMode::automatic)
        FUZZ_CHECK((reading == TextEncoding::utf8) == scanSaysUtf8(whole), "auto reads UTF-8 where the scan says so");

    if (taken && reading == TextEncoding::utf8) {
        const Decoded print = decodeInBlocks(text, DecodePurpose::print, blocks, rooms);
        FUZZ_CHECK(print.stop == DecodeStop::done, "the printers' reading of valid UTF-8 reads it all");
        const Decoded edit = decodeInBlocks(text, DecodePurpose::edit, blocks, rooms);
        FUZZ_CHECK(edit.stop == DecodeStop::done || edit.stop == DecodeStop::unrepresentable,
                   "the editor's reading of valid UTF-8 stops only at a character that would not come back");
        FUZZ_CHECK(print.codes.compare(0, edit.codes.size(), edit.codes) == 0,
                   "the editor's reading is the start of the printers'");
        checkRoundTrip(text, blocks, rooms, "UTF-8 text");
    } else if (!whole.valid) {
        const Decoded print = decodeInBlocks(text, DecodePurpose::print, blocks, rooms);
        FUZZ_CHECK(print.stop == DecodeStop::invalid && print.decoder.taken == whole.invalidAt,
                   "reading stops as invalid where the scan found the fault, at " + std::to_string(whole.invalidAt) +
                       ", not " + std::to_string(print.decoder.taken));
    }
    if (whole.valid) checkOwnCodesRoundTrip(text, TextEncoding::utf8, false, blocks);
    checkOwnCodesRoundTrip(text, TextEncoding::gb18030, mode == EncodingMode::automatic, blocks);
    if (mode == EncodingMode::gb2312) checkOwnCodesRoundTrip(text, TextEncoding::big5, false, blocks);
    if (reading == TextEncoding::gb2312 || !taken) {
        // The text as GB2312 codes, written as UTF-8 as a save would.
        const Encoded written = encodeInBlocks(text, blocks, rooms);
        if (written.stop == EncodeStop::done) {
            FUZZ_CHECK(scanInBlocks(written.text, nullptr).valid, "GB2312 text is written as valid UTF-8");
            checkRoundTrip(written.text, blocks, rooms, "GB2312 text written as UTF-8");
        }
    }
    return 0;
}
