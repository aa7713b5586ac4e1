/*
 * Checks the conversion between UTF-8 and the GB2312 codes the program works in, along with the
 * choice of encoding that comes before it. A text is first scanned, the scan and the mode pick the
 * reading and the writing, then the decoder turns UTF-8 into codes for printing or editing, and
 * the encoder turns codes back. The helpers feed each stage in blocks and small output rooms and
 * finish it at the end, so that state carried between calls is tested as well as the result. iconv
 * serves as the outside reference for validity and for the characters of the set. The last tests
 * cover the locale, which decides the writing only when the text gives no hint.
 */
#include "text/text_encoding.h"

#include "font/font_file.h"
#include "text/text_scan_test_hooks.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- Helpers: the converters fed in pieces, and iconv as the reference ----

const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Block sizes every conversion is tried with: every small one, so that each
// sequence is cut at each of its places, and the whole text at once.
constexpr size_t wholeText = 1 << 20;
const size_t blockSizes[] = {1, 2, 3, 4, 5, 6, 7, 8, wholeText};

// The outcome of a whole decodeInPieces run: the output of all its calls joined, the stop that
// ended it, and the decoder's own counters as they stood after the last call.
struct Decoded {
    std::string out;
    DecodeStop stop = DecodeStop::done;
    uint64_t taken = 0;
    uint32_t line = 0;
    uint32_t character = 0;
    uint64_t marked = 0;
    bool markSkipped = false;
    bool stuck = false;  // a call took and gave nothing, and said it was full
    bool full = false;   // a call said it was full
};

// Decodes `in` in blocks of `block` bytes into a room of `room` (0: the room
// decodedRoom promises), calling again with the rest after each full stop.
Decoded decodeInPieces(const std::string& in, DecodePurpose purpose, size_t block, size_t room = 0) {
    // One decoder serves all the blocks. It has to remember a sequence cut at a block's end, the
    // line count and whether the text's start is past, so a fresh one for each block would break
    // the test.
    Utf8Decoder d;
    d.purpose = purpose;
    Decoded r;
    // The room is worked out from the largest block that will really be passed. Taking the minimum
    // with the text's size keeps the whole-text block from asking for room for a megabyte.
    std::vector<uint8_t> out(room ? room : decodedRoom(std::min(block, in.size())));
    for (size_t at = 0; at < in.size() && r.stop == DecodeStop::done;) {
        size_t size = std::min(block, in.size() - at);
        size_t used = 0;
        for (;;) {
            DecodeStep s = decodeUtf8(d, bytesOf(in) + at + used, size - used, out.data(), out.size());
            // The output is taken before the stop is looked at: a call that stops at a bad or
            // unrepresentable character has still written everything that came before it.
            r.out.append(reinterpret_cast<const char*>(out.data()), s.written);
            used += s.read;
            if (s.stop == DecodeStop::full) {
                r.full = true;
                // A call that neither reads nor writes would be repeated with the same arguments
                // for ever. The run is given up here, with the counters left at zero, and the
                // callers assert on `stuck` first.
                if (s.read == 0 && s.written == 0) {
                    r.stuck = true;
                    return r;
                }
                continue;
            }
            r.stop = s.stop;
            break;
        }
        // `done` is taken to mean that the block was used up, including the first bytes of a
        // sequence that the next block completes. So the position moves on by the block's size,
        // not by `used`.
        at += size;
    }
    // Only here does the decoder learn that no more bytes follow, so this is where E4 BD at the
    // very end of a text turns out to be cut short. After an earlier stop it is not called, so
    // that stop is kept.
    if (r.stop == DecodeStop::done) r.stop = finishDecode(d);
    r.taken = d.taken;
    r.line = d.line;
    r.character = d.character;
    r.marked = d.marked;
    r.markSkipped = d.markSkipped;
    return r;
}

// The same for encodeInPieces. `taken` counts bytes of the codes read, not of the UTF-8 written,
// and tells where an unwritable code begins.
struct Encoded {
    std::string out;
    EncodeStop stop = EncodeStop::done;
    uint64_t taken = 0;
    uint32_t line = 0;
    bool stuck = false;
    bool full = false;
};

// Works as decodeInPieces does, with codes in and UTF-8 out: one encoder for all the blocks, a new
// call with the rest after each full stop, and an early return when a call makes no progress.
Encoded encodeInPieces(const std::string& in, LineEnds ends, size_t block, size_t room = 0) {
    Utf8Encoder e;
    e.lineEnds = ends;
    Encoded r;
    std::vector<uint8_t> out(room ? room : encodedRoom(std::min(block, in.size())));
    for (size_t at = 0; at < in.size() && r.stop == EncodeStop::done;) {
        size_t size = std::min(block, in.size() - at);
        size_t used = 0;
        for (;;) {
            EncodeStep s = encodeUtf8(e, bytesOf(in) + at + used, size - used, out.data(), out.size());
            r.out.append(reinterpret_cast<const char*>(out.data()), s.written);
            used += s.read;
            if (s.stop == EncodeStop::full) {
                r.full = true;
                if (s.read == 0 && s.written == 0) {
                    r.stuck = true;
                    return r;
                }
                continue;
            }
            r.stop = s.stop;
            break;
        }
        at += size;
    }
    // A lead byte at the end of a block may still get its trail from the next one. Only the
    // finishing call can tell that the B0 of "ab\xB0" stays alone, and it makes the run unwritable
    // at byte 2.
    if (r.stop == EncodeStop::done) r.stop = finishEncode(e);
    r.taken = e.taken;
    r.line = e.line;
    return r;
}

// Blocks go on being passed after an invalid byte or a Ctrl-Z, so the tests also hold the scan to
// keeping its first verdict and place. finishScan is needed for a sequence cut short by the end of
// the text.
TextScan scanInPieces(const std::string& in, size_t block) {
    TextScan scan;
    for (size_t at = 0; at < in.size(); at += block)
        scanText(scan, bytesOf(in) + at, std::min(block, in.size() - at));
    finishScan(scan);
    return scan;
}

// What iconv makes of `in`, nothing when it refuses it. The converters are
// kept, since the tests ask for every character one by one.
std::optional<std::string> iconvConvert(const char* to, const char* from, const std::string& in) {
    // Keyed by the target and the source encoding, in that order. Being static, the converters
    // last until the program exits, when the destructor closes those that were opened.
    static struct Converters {
        std::map<std::pair<std::string, std::string>, iconv_t> open;
        ~Converters() {
            for (auto& [names, converter] : open)
                if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
        }
    } converters;
    iconv_t& converter = converters.open[{to, from}];
    // A new key comes out of the map as null, which means not tried yet. A failed open is stored
    // as -1, so it is neither tried again nor closed, and each later call returns nothing.
    if (converter == nullptr) converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Four bytes for each byte read is the most these conversions need, as when ASCII becomes
    // UTF-32. A refusal therefore speaks of the input and not of a lack of room.
    std::string out(in.size() * 4 + 16, '\0');
    char* inAt = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outAt = out.data();
    size_t outLeft = out.size();
    // An earlier text may have been refused halfway, so the kept converter is put back in its
    // initial state before it is used again.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inAt, &inLeft, &outAt, &outLeft) == static_cast<size_t>(-1)) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

// The reference encoder, written apart from the code under test. U+4F60 goes through the
// three-byte branch: 4F60 >> 12 is 4, giving E4; the middle six bits are 3D, giving BD; the low
// six are 20, giving A0. It does not check for surrogates, so callers leave them out.
std::string utf8Of(uint32_t c) {
    std::string s;
    if (c < 0x80) {
        s.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        s.push_back(static_cast<char>(0xC0 | c >> 6));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | c >> 12));
        s.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | c >> 18));
        s.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return s;
}

// Bytes as "C4 E3", so that a failed comparison shows control bytes and broken sequences legibly
// and does not send them to the terminal.
std::string hex(const std::string& s) {
    static const char digits[] = "0123456789ABCDEF";
    std::string h;
    for (unsigned char c : s) {
        if (!h.empty()) h.push_back(' ');
        h.push_back(digits[c >> 4]);
        h.push_back(digits[c & 15]);
    }
    return h;
}

// Binary mode keeps CR LF as it stands. A file that cannot be opened reads as empty, which is why
// the sample's test first asserts that it got some bytes.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Every character of the GB2312 set: the cells of rows A1..A7 and B0..F7
// that the C library's GB2312 fills, as its GB18030 reads them (so A1A4 is
// U+00B7 and A1AA U+2014): (code, UTF-8).
struct Gb2312Character {
    std::string code;
    std::string utf8;
};

// Built on the first call and kept, since several tests go through it. The characters stand in the
// order of their codes, with rows A8 to AF left out.
const std::vector<Gb2312Character>& everyGb2312Character() {
    static const std::vector<Gb2312Character> all = [] {
        std::vector<Gb2312Character> found;
        for (int lead = 0xA1; lead <= 0xF7; ++lead) {
            if (lead >= 0xA8 && lead <= 0xAF) continue;
            for (int trail = 0xA1; trail <= 0xFE; ++trail) {
                std::string code = {static_cast<char>(lead), static_cast<char>(trail)};
                // Two converters share the work: GB2312 says whether the cell is filled, GB18030
                // which character it holds. For A1A4 the first would give U+30FB, while the set
                // wants U+00B7.
                if (iconvConvert("UTF-8", "GB2312", code)) found.push_back({code, *iconvConvert("UTF-8", "GB18030", code)});
            }
        }
        return found;
    }();
    return all;
}

// The UTF-8 twin of a text of GB2312 codes, as GB18030 reads it.
std::string utf8Twin(const std::string& codes) { return *iconvConvert("UTF-8", "GB18030", codes); }

// ---- The mode ----

TEST(EncodingMode, ReadsTheThreeModesInAnyCase) {
    struct Case {
        const char* value;
        EncodingMode mode;
    };
    const Case cases[] = {
        {nullptr, EncodingMode::automatic}, {"", EncodingMode::automatic},     {"auto", EncodingMode::automatic},
        {"AUTO", EncodingMode::automatic},  {"GB2312", EncodingMode::gb2312},  {"gb2312", EncodingMode::gb2312},
        {"UTF-8", EncodingMode::utf8},      {"utf-8", EncodingMode::utf8},     {"Utf8", EncodingMode::utf8},
        {"GB18030", EncodingMode::gb18030}, {"gbk", EncodingMode::gb18030},   {"CP936", EncodingMode::gb18030},
        {"BIG5", EncodingMode::big5},       {"cp950", EncodingMode::big5},
    };
    for (const Case& c : cases) {
        // The mode starts as something other than the expected one, so a parser that returned true
        // without setting it would fail. The GB2312 cases start from UTF-8, the others from
        // GB2312.
        EncodingMode mode = EncodingMode::gb2312 == c.mode ? EncodingMode::utf8 : EncodingMode::gb2312;
        std::string err;
        EXPECT_TRUE(parseEncodingMode(c.value, mode, &err)) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(mode, c.mode) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(err, "") << (c.value ? c.value : "(unset)");
    }
}

TEST(EncodingMode, RefusesAnythingElseNamingTheVariableAndTheChoices) {
    struct Case {
        const char* value;
        const char* shown;  // as the message quotes it
    };
    // Blanks are not trimmed and an underscore is no hyphen. In the message, control bytes and
    // bytes past ASCII appear as \x and two capital hex digits, and a long value is cut and ends
    // in three dots.
    const Case cases[] = {
        {"latin1", "\"latin1\""},
        {"UTF-16", "\"UTF-16\""},
        {" UTF-8", "\" UTF-8\""},
        {"UTF-8 ", "\"UTF-8 \""},
        {"utf_8", "\"utf_8\""},
        {"\x1b[2J", "\"\\x1B[2J\""},  // a terminal escape is shown, not sent
        {"\xE4\xBD\xA0", "\"\\xE4\\xBD\\xA0\""},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...\""},
    };
    for (const Case& c : cases) {
        // A refused value must leave the caller's mode as it was, which is checked below along
        // with the message.
        EncodingMode mode = EncodingMode::gb2312;
        std::string err;
        EXPECT_FALSE(parseEncodingMode(c.value, mode, &err)) << c.shown;
        EXPECT_EQ(mode, EncodingMode::gb2312) << c.shown;
        EXPECT_EQ(err, std::string("HZ_ENCODING: unknown value ") + c.shown + " (use auto, GB2312, UTF-8, GB18030 or BIG5)") << c.shown;
    }
}

// ---- Detection ----

struct DetectionCase {
    const char* name;
    std::string text;
    // What the scan should find before any Ctrl-Z: whether it is all well-formed UTF-8, whether it
    // has a byte of 80 or more, and whether a CR stands directly before an LF. `ended` says that a
    // Ctrl-Z was met.
    bool valid, highByte, crlf, ended;
    // UTF-8 only when the text is valid and has a high byte. Pure ASCII is valid as well but
    // proves nothing, so it reads as GB2312.
    TextEncoding autoReads;  // in auto mode
};

TEST(TextScan, TellsUtf8FromGb2312AndAsciiAtEveryBlockSize) {
    const DetectionCase cases[] = {
        {"empty", "", true, false, false, false, TextEncoding::gb2312},
        {"ASCII gives no hint", "Hello\nworld\n", true, false, false, false, TextEncoding::gb2312},
        {"UTF-8 hanzi", "\xE4\xBD\xA0\xE5\xA5\xBD\n", true, true, false, false, TextEncoding::utf8},
        {"GB2312 hanzi is not UTF-8", "\xC4\xE3\xBA\xC3\r\n", false, true, true, false, TextEncoding::gb2312},
        {"CR LF", "a\r\nb", true, false, true, false, TextEncoding::gb2312},
        {"a lone CR is no CR LF", "a\rb\n\r", true, false, false, false, TextEncoding::gb2312},
        {"CR LF ending the text", "ab\r\n", true, false, true, false, TextEncoding::gb2312},
        {"what follows a Ctrl-Z is no text", "\xE4\xBD\xA0\x1A\xFF\xFE\r\n", true, true, false, true,
         TextEncoding::utf8},
        {"a high byte after the Ctrl-Z gives no hint", "abc\x1A\xE4\xBD\xA0", true, false, false, true,
         TextEncoding::gb2312},
        {"a Ctrl-Z inside a sequence", "\xE4\xBD\x1A\xA0", false, true, false, true, TextEncoding::gb2312},
        {"cut short at the end", "ab\xE4\xBD", false, true, false, false, TextEncoding::gb2312},
        {"an emoji is UTF-8 too", "\xF0\x9F\x98\x80", true, true, false, false, TextEncoding::utf8},
    };
    for (const DetectionCase& c : cases)
        for (size_t block : blockSizes) {
            // With blocks of one byte the CR and its LF arrive in separate calls, as do the three
            // bytes of a hanzi, so the scan has to carry both across.
            TextScan scan = scanInPieces(c.text, block);
            EXPECT_EQ(scan.valid, c.valid) << c.name << ", blocks of " << block;
            EXPECT_EQ(scan.highByte, c.highByte) << c.name << ", blocks of " << block;
            EXPECT_EQ(scan.ended, c.ended) << c.name << ", blocks of " << block;
            // After an invalid byte the scan stops looking for line ends.
            if (c.valid) {
                EXPECT_EQ(scan.crlf, c.crlf) << c.name << ", blocks of " << block;
            }
            TextEncoding reading = TextEncoding::utf8;
            EXPECT_TRUE(chooseReading(EncodingMode::automatic, scan, reading)) << c.name;
            EXPECT_EQ(reading, c.autoReads) << c.name << ", blocks of " << block;
            // The GB2312 mode accepts whatever the scan found, while the UTF-8 mode below refuses
            // a text that is not valid: the return value is the refusal, not a second choice.
            EXPECT_TRUE(chooseReading(EncodingMode::gb2312, scan, reading)) << c.name;
            EXPECT_EQ(reading, TextEncoding::gb2312) << c.name;
            EXPECT_EQ(chooseReading(EncodingMode::utf8, scan, reading), c.valid) << c.name;
        }
}

TEST(TextScan, NotesAByteOrderMarkAtTheStartOnly) {
    struct Case {
        const char* name;
        std::string text;
        bool mark;
    };
    // EF BC 8C shares its first byte with the mark, and EF BB its first two, so the scan may not
    // decide before the third byte has come, which with small blocks is in a later call.
    const Case cases[] = {
        {"a mark, then text", "\xEF\xBB\xBF" "abc\r\n", true},
        {"a mark alone", "\xEF\xBB\xBF", true},
        {"a full-width comma", "\xEF\xBC\x8C", false},
        {"the mark's first two bytes", "\xEF\xBB", false},
        {"a mark after the start", "a\xEF\xBB\xBF", false},
        {"a Ctrl-Z, then a mark", "\x1A\xEF\xBB\xBF", false},
    };
    for (const Case& c : cases)
        for (size_t block : blockSizes) {
            TextScan scan = scanInPieces(c.text, block);
            EXPECT_EQ(scan.byteOrderMark, c.mark) << c.name << ", blocks of " << block;
            if (c.mark) {
                // This holds for the mark alone as well: it settles the encoding although no
                // character of text follows it.
                EXPECT_TRUE(scanSaysUtf8(scan)) << c.name << ": the mark says UTF-8";
            }
        }
}

TEST(TextScan, TheGb2312SampleIsTakenByteForByte) {
    std::string sample = readFile(std::string(HZ_SOURCE_DIR) + "/samples/sample.txt");
    ASSERT_FALSE(sample.empty());
    TextScan scan = scanInPieces(sample, wholeText);
    EXPECT_FALSE(scan.valid);
    TextEncoding reading = TextEncoding::utf8;
    EXPECT_TRUE(chooseReading(EncodingMode::automatic, scan, reading));
    EXPECT_EQ(reading, TextEncoding::gb2312);
    // The last argument says that the locale is UTF-8. The sample's own bytes must outweigh it, so
    // that an existing GB2312 file stays GB2312.
    EXPECT_EQ(chooseWriting(EncodingMode::automatic, scan, true), TextEncoding::gb2312);

    // Its UTF-8 twin is UTF-8, with its CR LF line ends.
    auto twin = iconvConvert("UTF-8", "GB18030", sample);
    ASSERT_TRUE(twin);
    // Seven is not a multiple of three, so the block ends fall at changing places within the
    // hanzi. The counts and flags checked below must add up over many calls.
    scan = scanInPieces(*twin, 7);
    EXPECT_TRUE(scanSaysUtf8(scan));
    EXPECT_TRUE(scan.crlf);
    EXPECT_EQ(scan.textBytes, twin->size());
}

TEST(ChooseWriting, KeepsTheEncodingReadAndAsksTheLocaleOnlyWithoutAHint) {
    struct Case {
        const char* name;
        std::string text;
        EncodingMode mode;
        bool localeUtf8;
        TextEncoding writes;
    };
    // The order of precedence shows in the cases: a fixed mode beats the text (the GB2312 mode
    // writes GB2312 even for UTF-8 hanzi), the text's high bytes beat the locale, and the locale
    // decides for empty and ASCII texts.
    const Case cases[] = {
        {"UTF-8 text", "\xE4\xBD\xA0", EncodingMode::automatic, false, TextEncoding::utf8},
        {"GB2312 text", "\xC4\xE3", EncodingMode::automatic, true, TextEncoding::gb2312},
        {"new file, UTF-8 locale", "", EncodingMode::automatic, true, TextEncoding::utf8},
        {"new file, other locale", "", EncodingMode::automatic, false, TextEncoding::gb2312},
        {"ASCII, UTF-8 locale", "abc\n", EncodingMode::automatic, true, TextEncoding::utf8},
        {"ASCII, other locale", "abc\n", EncodingMode::automatic, false, TextEncoding::gb2312},
        {"GB2312 mode", "\xE4\xBD\xA0", EncodingMode::gb2312, true, TextEncoding::gb2312},
        {"UTF-8 mode", "", EncodingMode::utf8, false, TextEncoding::utf8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseWriting(c.mode, scanInPieces(c.text, wholeText), c.localeUtf8), c.writes) << c.name;
}

// ---- Invalid UTF-8: the scan and the reader agree on where ----

TEST(Utf8, RefusesEveryMalformedSequenceWhereItStarts) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
        size_t at = 0;  // where in them the first bad sequence starts
    };
    // The valid cases sit on the borders of the ranges, and the bad ones just past them: E0 A0 80
    // is U+0800, the first character of three bytes, while E0 9F BF is one lower and therefore
    // overlong.
    const Case cases[] = {
        {"U+0080", "\xC2\x80", true},
        {"U+07FF", "\xDF\xBF", true},
        {"U+0800", "\xE0\xA0\x80", true},
        {"U+D7FF", "\xED\x9F\xBF", true},
        {"U+E000", "\xEE\x80\x80", true},
        {"U+FFFF", "\xEF\xBF\xBF", true},
        {"U+10000", "\xF0\x90\x80\x80", true},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
        {"a lone continuation", "\x80", false},
        {"a lone BF", "\xBF", false},
        {"a lead before ASCII", "\xE4" "A", false},
        {"a lead before a lead", "\xC3\xC3\xA9", false},
        {"two bytes cut short", "\xC3", false},
        {"three bytes cut short", "\xE4\xBD", false},
        {"four bytes cut short", "\xF0\x9F\x98", false},
        {"overlong C0", "\xC0\x80", false},
        {"overlong C1", "\xC1\xBF", false},
        {"overlong three bytes", "\xE0\x80\x80", false},
        {"overlong three bytes, highest", "\xE0\x9F\xBF", false},
        {"overlong four bytes", "\xF0\x80\x80\x80", false},
        {"overlong degree sign after a hanzi", "\xE4\xBD\xA0\xE0\x82\xB0", false, 3},
        {"overlong degree sign", "\xE0\x82\xB0", false},
        {"overlong four bytes, highest", "\xF0\x8F\xBF\xBF", false},
        {"surrogate D800", "\xED\xA0\x80", false},
        {"surrogate DFFF", "\xED\xBF\xBF", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"F5", "\xF5\x80\x80\x80", false},
        {"F8", "\xF8\x88\x80\x80\x80", false},
        {"FE", "\xFE", false},
        {"FF", "\xFF", false},
        {"a continuation too many", "\xC3\xA9\xA9", false, 2},
    };
    // The same bytes after a start of each kind, and with text after them,
    // so that the place is counted across characters of every length.
    const std::string start = "ab\xE4\xBD\xA0\xC3\xA9\xF0\x9F\x98\x80";
    for (const Case& c : cases)
        for (const std::string& after : {std::string(), std::string(" tail \xE5\xA5\xBD\n")})
            for (size_t block : blockSizes) {
                // With nothing after them, the sequences cut short are met by the end of the text
                // and found by the finishing calls. With the tail they are met by a blank, in the
                // middle of a block.
                std::string text = start + c.bytes + after;
                TextScan scan = scanInPieces(text, block);
                EXPECT_EQ(scan.valid, c.valid) << c.name << ", blocks of " << block;
                Decoded read = decodeInPieces(text, DecodePurpose::print, block);
                EXPECT_EQ(read.stop, c.valid ? DecodeStop::done : DecodeStop::invalid) << c.name << ", blocks of " << block;
                if (!c.valid) {
                    // The start is 11 bytes long (2 + 3 + 2 + 4), so most bad sequences are
                    // expected at 11. The overlong degree sign after a hanzi is expected at 14:
                    // the place is that of its lead E0, not of the 82 that gives it away.
                    EXPECT_EQ(scan.invalidAt, start.size() + c.at) << c.name << ", blocks of " << block;
                    EXPECT_EQ(read.taken, start.size() + c.at) << c.name << ", blocks of " << block;
                }
                EXPECT_EQ(iconvConvert("UTF-32LE", "UTF-8", text).has_value(), c.valid) << c.name;
            }
}

void checkScanAgainstReader() {
    // The seed is fixed and the generator is made anew on each call, so every chunk width is
    // tested on the same texts and a failure can be repeated.
    std::mt19937 random(2312);
    const std::vector<std::string> pieces = {
        "a", "Z\n", "\xC3\xA9", "\xD0\x90", "\xE4\xBD\xA0", "\xE5\xA5\xBD", "\xEF\xBC\x8C", "\xE0\xA0\x80",
        "\xED\x9F\xBF", "\xEE\x80\x80", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", "\xF0\x90\x80\x80",
    };
    const std::string breakers[] = {"\x80", "\xBF", "\xC0", "\xC1", "\xC2", "\xE0", "\xE0\x9F", "\xED\xA0",
                                    "\xF0\x8F", "\xF4\x90", "\xF5", "\xFF", "\xE4", "\xF0\x9F\x98",
                                    "\xE0\x82\xB0", "\xED\xA0\x80"};
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        size_t length = 40 + random() % 200;
        while (text.size() < length) text += pieces[random() % pieces.size()];
        // No, one or two breaks, so about a third of the texts stay whole. A break does not always
        // spoil a text, since BF may land on another continuation byte; the reader's verdict is
        // therefore the reference, not the number of breaks.
        int breaks = static_cast<int>(random() % 3);
        for (int k = 0; k < breaks; ++k) {
            const std::string& b = breakers[random() % std::size(breakers)];
            size_t at = random() % text.size();
            // Replacing covers at most what is left of the text, although the whole breaker goes
            // in; inserting shifts everything behind it, which moves later sequences against the
            // chunk borders.
            if (random() % 2) text.replace(at, std::min(b.size(), text.size() - at), b);
            else text.insert(at, b);
        }
        Decoded read = decodeInPieces(text, DecodePurpose::print, wholeText);
        bool readValid = read.stop == DecodeStop::done;
        // 64 is a multiple of both chunk widths, while 100 leaves 4 bytes over after chunks of 32
        // or of 16, so the ends of blocks are tried with and without a remainder.
        for (size_t block : {size_t(64), size_t(100), wholeText}) {
            TextScan scan = scanInPieces(text, block);
            ASSERT_EQ(scan.valid, readValid) << hex(text) << ", blocks of " << block;
            if (!readValid) {
                ASSERT_EQ(scan.invalidAt, read.taken) << hex(text) << ", blocks of " << block;
            }
        }
        ASSERT_EQ(iconvConvert("UTF-32LE", "UTF-8", text).has_value(), readValid) << hex(text);
    }
}

// Random texts, mostly good UTF-8 with a few bytes broken, long enough that
// the scan checks them in vector chunks: its verdict and place must be those
// of the reader, which goes one sequence at a time, and of iconv, at every
// chunk width the processor has and with none.
TEST(Utf8, TheVectorScanAgreesWithTheReaderAndIconv) {
    // The width asked for is the largest one tested, and the call returns the one in force. A
    // wider one is skipped below, so that a processor without it does not count the same check
    // twice.
    const int widest = narrowScanForTest(32);
    for (int width : {32, 16, 0}) {
        if (width > widest) continue;
        narrowScanForTest(width);
        SCOPED_TRACE("chunks of " + std::to_string(width));
        checkScanAgainstReader();
    }
    // The width outlives the test, so it is put back for those that follow. A failed ASSERT in
    // checkScanAgainstReader returns only from that function, so this line is still reached.
    narrowScanForTest(widest);
}

// ---- Reading ----

struct ReadCase {
    // One text with both its readings. `printed` is also what the editor should get when
    // `refusedAt` is 0; otherwise the editor stops at the first character beyond the set, where
    // the printers go on with a marked one.
    const char* name;
    std::string utf8;
    std::string printed;      // the codes the printers get
    uint64_t marked;          // of them marked characters
    uint32_t refusedAt;       // the editor's stop: the character, 0 when it reads the text
    uint32_t refusedLine;
};

// A character beyond the set as the printers' reading marks it.
std::string marked(uint32_t c) {
    uint8_t m[markedSize];
    putMarkedCharacter(m, c);
    return std::string(reinterpret_cast<char*>(m), markedSize);
}

TEST(DecodeUtf8, GivesTheCodesForPrintingAndEditingAtEveryBlockAndRoomSize) {
    const ReadCase cases[] = {
        {"ASCII only", "Hello, world!\n0123456789 ~\x7F", "Hello, world!\n0123456789 ~\x7F", 0, 0, 0},
        {"hanzi", "\xE6\xB1\x89\xE5\xAD\x97\n", "\xBA\xBA\xD7\xD6\n", 0, 0, 0},
        {"hanzi among ASCII", "a\xE6\xB1\x89" "bc\xE5\xAD\x97" "defghijk\xE6\xB1\x89\xE5\xAD\x97\xE6\xB1\x89",
         "a\xBA\xBA" "bc\xD7\xD6" "defghijk\xBA\xBA\xD7\xD6\xBA\xBA", 0, 0, 0},
        {"symbols of rows A1 to A7", "\xE3\x80\x81\xE3\x80\x82\xEF\xBC\x81\xE3\x81\x81\xE3\x82\xA1\xCE\x91\xD0\x90",
         "\xA1\xA2\xA1\xA3\xA3\xA1\xA4\xA1\xA5\xA1\xA6\xA1\xA7\xA1", 0, 0, 0},
        {"row A2 and a degree sign", "\xE2\x92\x88\xC2\xB0", "\xA2\xB1\xA1\xE3", 0, 0, 0},
        {"pinyin of row A8 is beyond the set", "\xC4\x81\xC3\xA9", marked(0x101) + marked(0xE9), 2, 0x101, 1},
        {"the dot and the dash", "\xC2\xB7\xE2\x80\x94", "\xA1\xA4\xA1\xAA", 0, 0, 0},
        {"user glyphs", "\xEE\x88\xB4\xEE\x93\x85", "\xF8\xA1\xFE\xFE", 0, 0, 0},
        {"CR LF and LF pass", "a\r\nb\nc\r", "a\r\nb\nc\r", 0, 0, 0},
        {"Ctrl-Z and all after it pass", "\xE4\xBD\xA0\x1A\xFF\xE4\xBD\r\n", "\xC4\xE3\x1A\xFF\xE4\xBD\r\n", 0, 0, 0},
        {"traditional", "ab\n\xE9\xAB\x94\n", "ab\n" + marked(0x9AD4) + "\n", 1, 0x9AD4, 2},
        {"euro sign", "\xE2\x82\xAC" "5", marked(0x20AC) + "5", 1, 0x20AC, 1},
        {"emoji", "x\n\n\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "x\n\n" + marked(0x1F600) + marked(0x1F600), 2, 0x1F600, 3},
        {"box drawing is beyond the set", "\xE2\x94\x80\xE2\x94\x82", marked(0x2500) + marked(0x2502), 2, 0x2500, 1},
        {"outside and inside", "\xE4\xBD\xA0\xC3\x80\xE4\xBD\xA0", "\xC4\xE3" + marked(0xC0) + "\xC4\xE3", 1, 0xC0, 1},
        {"a leading byte-order mark is no text", "\xEF\xBB\xBF" "a\xE4\xBD\xA0", "a\xC4\xE3", 0, 0, 0},
        {"a mark alone", "\xEF\xBB\xBF", "", 0, 0, 0},
        {"a mark later on is a character GB2312 lacks", "a\n\xEF\xBB\xBF", "a\n" + marked(0xFEFF), 1, 0xFEFF, 2},
        {"only the first of two marks", "\xEF\xBB\xBF\xEF\xBB\xBF", marked(0xFEFF), 1, 0xFEFF, 1},
        {"a full-width comma at the start is no mark", "\xEF\xBC\x8C" "a", "\xA3\xAC" "a", 0, 0, 0},
    };
    for (const ReadCase& c : cases)
        for (size_t block : blockSizes)
            for (size_t room : {size_t(0), size_t(2), size_t(3), size_t(9)}) {
                // A marked character takes two bytes more than a code.
                Decoded printed = decodeInPieces(c.utf8, DecodePurpose::print, block, room ? room + 2 : 0);
                // The smallest rooms hold exactly one item, a two-byte code for the editor and a
                // marked character for the printers. Each call can then make progress, and being
                // stuck is a fault of the decoder and not of the room.
                ASSERT_FALSE(printed.stuck) << c.name;
                if (room == 0) {
                    // A room of the size decodedRoom gives must take the whole block in one call,
                    // even if every character in it comes out marked.
                    EXPECT_FALSE(printed.full) << c.name << ": decodedRoom too small, blocks of " << block;
                }
                EXPECT_EQ(printed.stop, DecodeStop::done) << c.name << ", blocks of " << block << ", room " << room;
                EXPECT_EQ(hex(printed.out), hex(c.printed)) << c.name << ", blocks of " << block << ", room " << room;
                EXPECT_EQ(printed.marked, c.marked) << c.name << ", blocks of " << block << ", room " << room;
                // The bytes of a skipped byte-order mark count as taken too, so the place is one
                // in the file and not in the text after the mark.
                EXPECT_EQ(printed.taken, c.utf8.size()) << c.name << ", blocks of " << block << ", room " << room;
                // Here the name means that the text opens with a byte-order mark, and it hides the
                // function marked() until the end of the loop body. A text shorter than the mark
                // compares as different.
                const bool marked = c.utf8.compare(0, utf8ByteOrderMarkSize, "\xEF\xBB\xBF") == 0;
                EXPECT_EQ(printed.markSkipped, marked) << c.name << ", blocks of " << block << ", room " << room;

                Decoded edited = decodeInPieces(c.utf8, DecodePurpose::edit, block, room);
                ASSERT_FALSE(edited.stuck) << c.name;
                if (c.refusedAt == 0) {
                    EXPECT_EQ(edited.stop, DecodeStop::done) << c.name << ", blocks of " << block;
                    EXPECT_EQ(hex(edited.out), hex(c.printed)) << c.name << ", blocks of " << block;
                } else {
                    EXPECT_EQ(edited.stop, DecodeStop::unrepresentable) << c.name << ", blocks of " << block;
                    EXPECT_EQ(edited.character, c.refusedAt) << c.name << ", blocks of " << block;
                    EXPECT_EQ(edited.line, c.refusedLine) << c.name << ", blocks of " << block;
                    // It stopped at the character itself: all before it is read.
                    std::string before = utf8Of(c.refusedAt);
                    EXPECT_EQ(c.utf8.compare(edited.taken, before.size(), before), 0) << c.name;
                }
            }
}

// A marked character is every character's own, no CR, LF or Ctrl-Z among
// its bytes, and no code that writes back.
TEST(DecodeUtf8, AMarkedCharacterIsItsCharacterAndNeverWritesBack) {
    // Goes through all code points, surrogates included, to show that the packing loses nothing.
    // Having each byte at 80 or above rules out CR, LF and Ctrl-Z together, so code that looks for
    // these cannot hit the inside of a marked character.
    for (uint32_t c = 0; c <= 0x10FFFF; ++c) {
        uint8_t m[markedSize];
        putMarkedCharacter(m, c);
        ASSERT_EQ(markedCharacter(m), c);
        for (uint8_t b : m) ASSERT_GE(b, 0x80);
    }
    std::string text = "a" + marked(0x9AD4) + "b";
    EXPECT_EQ(encodeInPieces(text, LineEnds::lf, wholeText).stop, EncodeStop::unwritable);
}

TEST(DecodeUtf8, StopsWhereTheRoomEndsAndGoesOnFromThere) {
    const std::string text = "ab\xE4\xBD\xA0";  // 2 bytes, then a 2-byte code
    Utf8Decoder d;
    uint8_t out[8];
    // "ab" fills two of the three bytes and the code needs two more. The decoder must stop before
    // the character instead of writing half a code, so it reports 2 bytes read and not 5.
    DecodeStep s = decodeUtf8(d, bytesOf(text), text.size(), out, 3);
    EXPECT_EQ(s.stop, DecodeStop::full);
    EXPECT_EQ(s.read, 2u);
    EXPECT_EQ(s.written, 2u);
    EXPECT_EQ(d.taken, 2u);  // the kept part of a text cut here starts at the character
    // The caller passes the text on from where the first call stopped, with the same decoder. A
    // room of exactly two bytes is enough, and filling it to the brim is `done`, not `full`.
    s = decodeUtf8(d, bytesOf(text) + 2, text.size() - 2, out, 2);
    EXPECT_EQ(s.stop, DecodeStop::done);
    EXPECT_EQ(s.read, 3u);
    EXPECT_EQ(hex(std::string(reinterpret_cast<char*>(out), s.written)), "C4 E3");
}

// The code of user glyph k (0 the first), from its lead and trail.
std::string userGlyphCode(uint32_t k) {
    // There are 94 glyphs to a row: k = 0 gives F8 A1, and k = 657, the last, gives row 657 / 94 =
    // 6 and place 93, which is FE FE.
    return {static_cast<char>(0xF8 + k / 94), static_cast<char>(0xA1 + k % 94)};
}

// Every character of the Basic Multilingual Plane, and some past it, read
// as a printer reads it, is its code in the GB2312 set (or a user glyph's),
// else marked; read as the editor reads it, it is the same code and
// writes back as itself, or refused.
TEST(DecodeUtf8, EveryCharacterReadsAsItsCodeInTheSet) {
    std::map<std::string, std::string> codeOf;  // UTF-8 -> code
    for (const Gb2312Character& c : everyGb2312Character()) codeOf[c.utf8] = c.code;
    std::vector<uint32_t> characters;
    // The surrogates are left out because they have no UTF-8 form. ASCII is not in this sweep
    // either, and the planes past the first are only sampled, up to the last code point.
    for (uint32_t c = 0x80; c < 0x10000; ++c)
        if (c < 0xD800 || c >= 0xE000) characters.push_back(c);
    for (uint32_t c : {0x10000u, 0x1F600u, 0x20000u, 0xE0001u, 0x10FFFFu}) characters.push_back(c);

    std::string text, expected;
    int userGlyphs = 0;
    size_t inSet = 0;
    for (uint32_t c : characters) {
        std::string utf8 = utf8Of(c);
        std::string name = characterName(c);
        text += utf8;
        std::optional<std::string> gb;
        if (auto found = codeOf.find(utf8); found != codeOf.end()) {
            gb = found->second;
            ++inSet;
        }
        // The user glyphs take the private-use characters U+E234 to U+E4C5, 658 in a row, which is
        // 7 rows of 94.
        if (c >= 0xE234 && c <= 0xE4C5) {
            ++userGlyphs;
            gb = userGlyphCode(c - 0xE234);
        }
        // Grows in step with `text`, so that the single decode after the loop can be compared with
        // it as a whole.
        expected += gb ? *gb : marked(c);

        CharacterCode code = codeOfCharacter(c);
        if (!gb) {
            EXPECT_EQ(code.kind, CodeKind::none) << name;
        } else {
            ASSERT_EQ(code.kind, CodeKind::code) << name;
            EXPECT_EQ(hex(std::string{static_cast<char>(code.code.lead), static_cast<char>(code.code.trail)}), hex(*gb))
                << name;
        }
        // The code is looked at only when there is one. Coming back means that the two tables are
        // each other's inverse for this character, and characterComesBack must say the same.
        bool back = code.kind == CodeKind::code && characterOfCode(code.code.lead, code.code.trail) == c;
        EXPECT_EQ(back, gb.has_value()) << name;
        EXPECT_EQ(characterComesBack(c), back) << name;

        Decoded edited = decodeInPieces(utf8, DecodePurpose::edit, wholeText);
        // The same character gets another treatment in the long text: there it is not at the
        // start, so `expected` holds it as a marked character.
        if (c == 0xFEFF) {
            // Alone, it is the stream's byte-order mark: no text.
            EXPECT_EQ(edited.stop, DecodeStop::done) << name;
            EXPECT_TRUE(edited.markSkipped && edited.out.empty()) << name;
        } else if (back) {
            ASSERT_EQ(edited.stop, DecodeStop::done) << name;
            EXPECT_EQ(hex(edited.out), hex(*gb)) << name;
            EXPECT_EQ(encodeInPieces(edited.out, LineEnds::lf, wholeText).out, utf8) << name;
        } else {
            EXPECT_EQ(edited.stop, DecodeStop::unrepresentable) << name;
            EXPECT_EQ(edited.character, c) << name;
        }
    }
    EXPECT_EQ(userGlyphs, 7 * 94);
    // This would fail if two codes of the set had the same character, as the map would keep only
    // one of them, or if a character of the set lay outside the sweep.
    EXPECT_EQ(inSet, everyGb2312Character().size());
    Decoded printed = decodeInPieces(text, DecodePurpose::print, wholeText);
    EXPECT_EQ(printed.stop, DecodeStop::done);
    // Compared with == inside EXPECT_TRUE, since a failing EXPECT_EQ would print both texts, each
    // holding tens of thousands of characters.
    EXPECT_TRUE(printed.out == expected) << "the printers' codes differ from the set's";
}

// The middle dot and the dash are the characters Chinese text means by
// A1A4 and A1AA; the C library's GB2312 readings of them are beyond the set.
TEST(DecodeUtf8, TheDotAndTheDashAreTheOnesChineseWritersUse) {
    EXPECT_EQ(hex(decodeInPieces("\xC2\xB7\xE2\x80\x94", DecodePurpose::edit, wholeText).out), "A1 A4 A1 AA");
    EXPECT_EQ(characterOfCode(0xA1, 0xA4), 0xB7u);
    EXPECT_EQ(characterOfCode(0xA1, 0xAA), 0x2014u);
    EXPECT_EQ(codeOfCharacter(0x30FB).kind, CodeKind::none);
    EXPECT_EQ(codeOfCharacter(0x2015).kind, CodeKind::none);
}

// The printers' input: a UTF-8 text reads to exactly the GB2312 codes it
// is the twin of.
TEST(DecodeUtf8, PrintsWhatTheGb2312TwinHolds) {
    std::string sample = readFile(std::string(HZ_SOURCE_DIR) + "/samples/sample.txt");
    std::string all;
    for (const Gb2312Character& c : everyGb2312Character()) all += c.code;
    for (const std::string& gb : {sample, all}) {
        std::string utf8 = utf8Twin(gb);
        // Blocks of five cut the three-byte hanzi at changing places, 4096 makes longer runs with
        // a cut now and then, and the last size has no cut at all.
        for (size_t block : {size_t(5), size_t(4096), wholeText}) {
            Decoded printed = decodeInPieces(utf8, DecodePurpose::print, block);
            EXPECT_EQ(printed.stop, DecodeStop::done) << block;
            EXPECT_TRUE(printed.out == gb) << "blocks of " << block;
            EXPECT_EQ(printed.marked, 0u);
        }
    }
}

// ---- Writing ----

struct WriteCase {
    const char* name;
    std::string codes;
    LineEnds ends;
    std::string utf8;           // when written whole
    EncodeStop stop;
    uint64_t taken;             // where it stopped
    uint32_t line;
};

TEST(EncodeUtf8, WritesEveryCodeAsTheCharacterItShows) {
    const std::string fifty(50, 'x');
    // After a Ctrl-Z the encoder only copies: the LF behind it stays an LF although CR LF is asked
    // for, the line count stands still, and a lone lead at the end is no error. Before it, an LF
    // asked for as CR LF adds a byte to the output but not to `taken`.
    const WriteCase cases[] = {
        {"ASCII, LF kept", "Hello\nworld\n", LineEnds::lf, "Hello\nworld\n", EncodeStop::done, 12, 3},
        {"ASCII, LF as CR LF", "Hello\nworld\n", LineEnds::crlf, "Hello\r\nworld\r\n", EncodeStop::done, 12, 3},
        {"CR LF in the text stays", "a\r\nb", LineEnds::lf, "a\r\nb", EncodeStop::done, 4, 2},
        {"a long ASCII line", fifty + "\n" + fifty, LineEnds::crlf, fifty + "\r\n" + fifty, EncodeStop::done, 101, 2},
        {"hanzi", "\xBA\xBA\xD7\xD6\n", LineEnds::crlf, "\xE6\xB1\x89\xE5\xAD\x97\r\n", EncodeStop::done, 5, 2},
        {"a picked A9 symbol is its A1 symbol", "\xA9\xA1\xA9\xA2", LineEnds::lf, "\xE3\x80\x80\xE3\x80\x81",
         EncodeStop::done, 4, 1},
        {"a picked AB symbol is its A3 symbol", "\xAB\xA1", LineEnds::lf, "\xEF\xBC\x81", EncodeStop::done, 2, 1},
        {"user glyphs", "\xF8\xA1\xFE\xFE", LineEnds::lf, "\xEE\x88\xB4\xEE\x93\x85", EncodeStop::done, 4, 1},
        {"Ctrl-Z and all after it pass", "\xC4\xE3\x1A\xFF\n\xB0", LineEnds::crlf, "\xE4\xBD\xA0\x1A\xFF\n\xB0",
         EncodeStop::done, 6, 1},
        {"lead FF", "ab\n\xFF\xA1", LineEnds::lf, "ab\n", EncodeStop::unwritable, 3, 2},
        {"a trail below A1", "\xB0\x41", LineEnds::lf, "", EncodeStop::unwritable, 0, 1},
        {"a lead and a line feed", "a\xB0\nb", LineEnds::crlf, "a", EncodeStop::unwritable, 1, 1},
        {"trail FF", "\xB0\xFF", LineEnds::lf, "", EncodeStop::unwritable, 0, 1},
        {"an empty cell", "\xB0\xA1\n\n\xD7\xFA", LineEnds::lf, "\xE5\x95\x8A\n\n", EncodeStop::unwritable, 4, 3},
        {"an empty mirrored cell", "\xAA\xA1", LineEnds::lf, "", EncodeStop::unwritable, 0, 1},
        {"a lead below A1", "\xA0\xA1", LineEnds::lf, "", EncodeStop::unwritable, 0, 1},
        {"a lone lead at the end", "ab\xB0", LineEnds::lf, "ab", EncodeStop::unwritable, 2, 1},
        {"a marked character", "x" + marked(0x9AD4), LineEnds::lf, "x", EncodeStop::unwritable, 1, 1},
    };
    for (const WriteCase& c : cases)
        for (size_t block : blockSizes)
            for (size_t room : {size_t(0), size_t(3), size_t(4), size_t(10)}) {
                // Three is the smallest room tried, because a hanzi takes three bytes of UTF-8 and
                // would never fit in fewer. Room 0 stands for what encodedRoom gives, which must
                // do without a full stop.
                Encoded e = encodeInPieces(c.codes, c.ends, block, room);
                ASSERT_FALSE(e.stuck) << c.name;
                if (room == 0) {
                    EXPECT_FALSE(e.full) << c.name << ": encodedRoom too small, blocks of " << block;
                }
                EXPECT_EQ(e.stop, c.stop) << c.name << ", blocks of " << block << ", room " << room;
                EXPECT_EQ(hex(e.out), hex(c.utf8)) << c.name << ", blocks of " << block << ", room " << room;
                EXPECT_EQ(e.taken, c.taken) << c.name << ", blocks of " << block << ", room " << room;
                EXPECT_EQ(e.line, c.line) << c.name << ", blocks of " << block << ", room " << room;
            }
}

// Every character of the GB2312 set goes round: read as the editor reads it
// and written back, it is itself. GB2312's box drawing (row A9, which shows
// and writes back as the row-A1 symbols) is beyond the set.
TEST(EncodeUtf8, EveryGb2312CharacterGoesRound) {
    std::string text;
    for (const Gb2312Character& c : everyGb2312Character()) {
        Decoded edited = decodeInPieces(c.utf8, DecodePurpose::edit, wholeText);
        ASSERT_EQ(edited.stop, DecodeStop::done) << hex(c.code);
        EXPECT_EQ(hex(edited.out), hex(c.code));
        // Starts from the code in the list and not from the editor's output, so a wrong reading
        // and a wrong writing cannot cancel each other out.
        EXPECT_EQ(hex(encodeInPieces(c.code, LineEnds::lf, wholeText).out), hex(c.utf8)) << hex(c.code);
        text += c.utf8;
        // Puts line ends in at uneven distances, so that the block runs below also cut through CR
        // LF pairs.
        if (text.size() % 7 == 0) text += "\r\n";
    }
    // The filled cells of row A9. Their own characters must not be read as the row A1 symbols that
    // the same codes show: the editor refuses them and the printers get them marked.
    for (int trail = 0xA4; trail <= 0xEF; ++trail) {
        std::string boxDrawing = *iconvConvert("UTF-8", "GB2312", {'\xA9', static_cast<char>(trail)});
        EXPECT_EQ(decodeInPieces(boxDrawing, DecodePurpose::edit, wholeText).stop, DecodeStop::unrepresentable) << trail;
        EXPECT_EQ(decodeInPieces(boxDrawing, DecodePurpose::print, wholeText).out,
                  marked(readUtf8Sequence(bytesOf(boxDrawing), boxDrawing.size()).character))
            << trail;
    }
    // And the whole text at once, in blocks.
    for (size_t block : {size_t(3), size_t(8), size_t(4096)}) {
        Decoded edited = decodeInPieces(text, DecodePurpose::edit, block);
        ASSERT_EQ(edited.stop, DecodeStop::done) << block;
        // The texts hold CR LF already, and the LF setting passes both bytes as they are, which
        // gives back the same file.
        Encoded back = encodeInPieces(edited.out, LineEnds::lf, block);
        EXPECT_EQ(back.stop, EncodeStop::done) << block;
        EXPECT_TRUE(back.out == text) << "blocks of " << block;
    }
}

// What a fuzzer will hold the module to: UTF-8 that the scan accepts and
// the editor's reading takes whole (no character that would not come back)
// is written back byte for byte as it was, whatever the blocks; CR, LF,
// Ctrl-Z and the bytes after it included.
TEST(EncodeUtf8, AnAcceptedTextGoesRoundByteForByte) {
    std::mt19937 random(8080);
    // A mixture on purpose: characters of the set, user glyphs, some beyond the set that the
    // editor refuses, and FF and E4 BD, which pass only in texts where a Ctrl-Z stands before
    // them.
    const std::vector<std::string> pieces = {
        "a", " ", "\n", "\r\n", "\r", "\t", "\xE4\xBD\xA0", "\xE5\xA5\xBD", "\xEF\xBC\x8C", "\xE3\x80\x80",
        "\xCE\x91", "\xD0\x90", "\xC4\x81", "\xC2\xB0", "\xEE\x88\xB4", "\xEE\x93\x85", "\xE2\x94\x80",
        "\xE9\xAB\x94", "\xF0\x9F\x98\x80", "\x1A", "\xFF", "\xE4\xBD",
    };
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        size_t length = random() % 60;
        while (text.size() < length) text += pieces[random() % pieces.size()];
        // Without a Ctrl-Z before it, a broken piece spoils the text. Such texts promise nothing
        // about going round, so they are dropped.
        if (!scanInPieces(text, wholeText).valid) continue;
        for (size_t block : {size_t(1), size_t(3), wholeText}) {
            Decoded read = decodeInPieces(text, DecodePurpose::edit, block);
            if (read.stop != DecodeStop::done) {
                // For a text the scan has accepted, this is the one stop allowed. Stopping as
                // invalid would mean that the scan and the reader disagree.
                ASSERT_EQ(read.stop, DecodeStop::unrepresentable) << hex(text);
                break;
            }
            // Counted at the last block size only, so that each text counts once and only after
            // passing the smaller sizes.
            if (block == wholeText) ++accepted;
            Encoded back = encodeInPieces(read.out, LineEnds::lf, block);
            ASSERT_EQ(back.stop, EncodeStop::done) << hex(text);
            ASSERT_EQ(hex(back.out), hex(text)) << "blocks of " << block;
        }
    }
    // Guards against a test that passes by testing nothing, if the mixture were changed so that
    // almost every text is dropped or refused.
    EXPECT_GT(accepted, 100);  // the pieces make enough texts that go round
}

// ---- The locale ----

class LocaleTest : public ::testing::Test {
protected:
    // In the order in which the C library asks them for the character set: LC_ALL first, LANG
    // last. `saved` and the values in set() go by the same index, so the three must be changed
    // together.
    static constexpr const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::optional<std::string> saved[3];

    // Copies the values into strings, since the pointer getenv gives may not outlive a later
    // setenv. A variable that was not set stays without a value.
    void SetUp() override {
        for (int k = 0; k < 3; ++k)
            if (const char* v = std::getenv(names[k])) saved[k] = v;
    }
    // Runs after a failed test too, so later tests see the environment as it was. A variable that
    // was unset is removed, not set to an empty value.
    void TearDown() override {
        for (int k = 0; k < 3; ++k) {
            if (saved[k]) ::setenv(names[k], saved[k]->c_str(), 1);
            else ::unsetenv(names[k]);
        }
    }
    // A null pointer removes the variable, so that no value from the environment of whoever runs
    // the tests can decide a case.
    void set(const char* all, const char* ctype, const char* lang) {
        const char* values[] = {all, ctype, lang};
        for (int k = 0; k < 3; ++k) {
            if (values[k]) ::setenv(names[k], values[k], 1);
            else ::unsetenv(names[k]);
        }
    }
};

TEST_F(LocaleTest, TheCharacterSetOfTheUsersLocaleDecides) {
    struct Case {
        const char *all, *ctype, *lang;
        bool utf8;
    };
    // "POSIX" in LC_ALL must win over the two UTF-8 values behind it, which shows that the first
    // variable set decides and the others are not searched for a better answer.
    const Case cases[] = {
        {"C.UTF-8", nullptr, nullptr, true},
        {"C", nullptr, nullptr, false},
        {"POSIX", "C.UTF-8", "C.UTF-8", false},
        {nullptr, "C.UTF-8", "C", true},
        {nullptr, nullptr, "C.UTF-8", true},
        {nullptr, nullptr, nullptr, false},
        {"xx_NOWHERE.UTF-8", nullptr, nullptr, false},  // not installed: the C locale, as setlocale leaves it
    };
    // Kept as a string, since setlocale may reuse its storage on the next call. The check at the
    // end shows that asking about the user's locale left the program's own alone.
    std::string before = std::setlocale(LC_CTYPE, nullptr);
    for (const Case& c : cases) {
        set(c.all, c.ctype, c.lang);
        EXPECT_EQ(localeWritesUtf8(), c.utf8) << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
                                              << (c.lang ? c.lang : "-");
    }
    EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before) << "the program's own locale changed";
}

// Padding goes up to four digits and no further: E9 becomes U+00E9, while 1F600 keeps its five.
TEST(CharacterName, IsUPlusAtLeastFourHexDigits) {
    EXPECT_EQ(characterName(0x9AD4), "U+9AD4");
    EXPECT_EQ(characterName(0xE9), "U+00E9");
    EXPECT_EQ(characterName(0x1F600), "U+1F600");
}

}  // namespace
