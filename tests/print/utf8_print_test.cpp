// UTF-8 texts through the batch printers. A UTF-8 text prints as its GB2312
// twin (the codes of the GB2312 set, as GB18030 reads them) prints; a text that is not
// UTF-8 is taken byte for byte, as it always was; HZ_ENCODING chooses, and a
// text UTF-8 mode cannot read is refused before any output exists. hztext
// draws in UTF-8 wherever the text was UTF-8 or the mode says so.
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "print/cell_stream.h"
#include "print/second_thread_test_hooks.h"
#include "text/text_encoding.h"
#include "print_support.h"

namespace {

using namespace std::string_literals;

std::string programPath(Printer printer) { return std::string(HZ_BIN_DIR "/") + infoOf(printer).name; }

// The characters beyond the set that the texts below hold, in the order of
// the user glyphs that stand for them in their twins: F8A2, F8A3, ...; an
// emoji, past the plane, is drawn as U+FFFD.
const uint32_t beyondTheSet[] = {0x9AD4, 0x20AC, 0xFFFD, 0x250C, 0x2500, 0x2510, 0xFEFF};

// The glyph of `character` as Unifont's own .hex file draws it, in the font
// file's form: 16-wide as it is, 8-wide centred.
std::string unifontGlyph(uint32_t character) {
    static const std::string hex = readFile("/usr/share/unifont/unifont.hex");
    char key[16];
    std::snprintf(key, sizeof key, "\n%04X:", static_cast<unsigned>(character));
    const size_t at = hex.find(key);
    EXPECT_NE(at, std::string::npos) << key + 1;
    if (at == std::string::npos) return std::string(32, '\0');
    const size_t from = at + std::strlen(key);
    const std::string digits = hex.substr(from, hex.find('\n', from) - from);
    std::string glyph(32, '\0');
    const bool wide = digits.size() == 64;
    for (int r = 0; r < 16; ++r) {
        unsigned row = static_cast<unsigned>(std::stoul(digits.substr(wide ? 4 * r : 2 * r, wide ? 4 : 2), nullptr, 16));
        if (!wide) row <<= 4;
        glyph[2 * r] = static_cast<char>(row >> 8);
        glyph[2 * r + 1] = static_cast<char>(row & 0xFF);
    }
    return glyph;
}

// The built font with user glyphs more: glyph 7426, code F8 A1, drawn as
// the fixture's glyph 0, so that a user glyph shows; then Unifont's glyphs
// of the characters beyond the set, for the twins.
std::string fontWithUserGlyph() {
    std::string font = readFile(HZ_BIN_DIR "/CCLIB.16");
    EXPECT_EQ(font.size(), 7426u * 32) << "the built CCLIB.16";
    std::string glyph(32, '\0');
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            if (fixtureGlyph0[r][c] == '#') glyph[2 * r + c / 8] |= static_cast<char>(0x80 >> (c % 8));
    font += glyph;
    for (uint32_t c : beyondTheSet) font += unifontGlyph(c);
    return font;
}

// Runs in `folder` for the life of the record, where a printer looks for
// UNIFONT.16 first.
class InFolder {
public:
    explicit InFolder(const std::string& folder) {
        EXPECT_NE(::getcwd(before_, sizeof before_), nullptr);
        EXPECT_EQ(::chdir(folder.c_str()), 0);
    }
    ~InFolder() { EXPECT_EQ(::chdir(before_), 0); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    char before_[4096] = {};
};

// hztext's art in UTF-8: every block byte 178 as "▓".
std::string artInUtf8(const std::string& art) {
    std::string out;
    for (char c : art) out += c == '\xb2' ? "\xe2\x96\x93"s : std::string(1, c);
    return out;
}

struct PrintResult {
    RunResult run;
    bool made = false;  // the output file exists
    std::string output;
};

// `text` printed in this process under HZ_ENCODING = `mode` (nullptr: unset),
// into a fresh output file.
PrintResult printIn(Printer printer, const char* mode, const ScratchFolder& dir, const std::string& text,
                    const std::vector<std::string>& options = {}) {
    writeFile(dir.path("in.txt"), text);
    ::unlink(dir.path("out").c_str());
    std::vector<std::string> args = {"-f" + dir.path("font.16"), "-o" + dir.path("out")};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir.path("in.txt"));
    PrintResult result;
    {
        EncodingSetting setting(mode);
        result.run = runInProcess(printer, args);
    }
    result.made = fileExists(dir.path("out"));
    result.output = readFile(dir.path("out"));
    return result;
}

enum class Kind {
    ascii,    // no byte of 0x80 or more: the same text in both encodings
    utf8,     // valid UTF-8 with characters beyond ASCII
    invalid,  // not UTF-8
    gb18030,  // not UTF-8, with a sign of GB18030: auto reads it as HZ_ENCODING=GB18030 does
};

struct TextCase {
    const char* name;
    std::string text;  // the file
    Kind kind;
    std::string twin;  // utf8: the GB2312 bytes it prints as (user glyphs for those beyond the set)
    int boxed;         // utf8: characters without a glyph of their own
};

const TextCase textCases[] = {
    {"an empty text", "", Kind::ascii, "", 0},
    {"ASCII only", "Hello, world\nline 2\n", Kind::ascii, "", 0},
    {"hanzi", "汉字\n", Kind::utf8, "\xba\xba\xd7\xd6\n", 0},
    {"symbols of rows A1 to A7", "、Ⅰ！ぁァΑА\n", Kind::utf8, "\xa1\xa2\xa2\xf1\xa3\xa1\xa4\xa1\xa5\xa1\xa6\xa1\xa7\xa1\n",
     0},
    {"Greek and Cyrillic, two bytes each", "αБ", Kind::utf8, "\xa6\xc1\xa7\xa2", 0},
    {"a user glyph as its Private Use Area character", "A\xee\x88\xb4" "B\n", Kind::utf8, "A\xf8\xa1" "B\n", 0},
    {"CR LF line ends", "汉\r\n字\r\n\r\n", Kind::utf8, "\xba\xba\r\n\xd7\xd6\r\n\r\n", 0},
    {"a Ctrl-Z ends the text: what follows is no UTF-8 and no text", "汉\n\x1a\xff\xfe", Kind::utf8,
     "\xba\xba\n\x1a", 0},
    {"a Ctrl-Z in an ASCII text", "AB\x1a\xb0\xa1", Kind::ascii, "", 0},
    {"GB2312 bytes are no UTF-8", "\xba\xba\xd7\xd6\n", Kind::invalid, "", 0},
    {"UTF-8 with one byte that is none", "汉\xff字\n", Kind::invalid, "", 0},
    {"a character cut short at the end: B1 89 is a sign of GB18030", "汉\xe5\xad", Kind::gb18030, "", 0},
    {"traditional, the euro and an emoji: Unifont's glyphs, U+FFFD for the emoji", "體€😀字\n", Kind::utf8,
     "\xf8\xa2\xf8\xa3\xf8\xa4\xd7\xd6\n", 1},
    {"box drawing, beyond the set: Unifont's glyphs", "┌─┐\n", Kind::utf8, "\xf8\xa5\xf8\xa6\xf8\xa7\n", 0},
    {"the dot and the dash Chinese text means", "·——\n", Kind::utf8, "\xa1\xa4\xa1\xaa\xa1\xaa\n", 0},
    {"a byte-order mark prints as nothing", "\xef\xbb\xbf汉\n", Kind::utf8, "\xba\xba\n", 0},
    {"a byte-order mark before ASCII", "\xef\xbb\xbf" "AB\n", Kind::utf8, "AB\n", 0},
};

struct ModeCase {
    const char* name;
    const char* value;  // nullptr: unset
};

const ModeCase modes[] = {{"unset", nullptr}, {"auto", "auto"}, {"UTF-8", "UTF-8"}, {"GB2312", "GB2312"}};

TEST(Utf8Printing, EachTextPrintsAsItsGb2312TwinOrByteForByte) {
    ScratchFolder dir;
    writeFile(dir.path("font.16"), fontWithUserGlyph());
    ASSERT_EQ(::symlink(HZ_BIN_DIR "/UNIFONT.16", dir.path("UNIFONT.16").c_str()), 0);
    InFolder here(dir.dir());
    const std::string refused = dir.path("in.txt") + ": Invalid or incomplete multibyte or wide character\n";
    for (const auto& info : printers)
        for (const auto& c : textCases)
            for (const auto& m : modes) {
                const std::string what = std::string(info.name) + ", " + c.name + ", HZ_ENCODING " + m.name;
                const bool gb2312 = m.value && std::string(m.value) == "GB2312";
                const bool utf8Mode = m.value && std::string(m.value) == "UTF-8";
                if (utf8Mode && (c.kind == Kind::invalid || c.kind == Kind::gb18030)) {
                    PrintResult r = printIn(info.printer, m.value, dir, c.text);
                    EXPECT_EQ(r.run.status, 1) << what;
                    EXPECT_EQ(r.run.err, refused) << what;
                    EXPECT_FALSE(r.made) << what;
                    continue;
                }
                if (!gb2312 && c.kind == Kind::gb18030) {
                    PrintResult expected = printIn(info.printer, "GB18030", dir, c.text);
                    PrintResult r = printIn(info.printer, m.value, dir, c.text);
                    EXPECT_EQ(r.run.status, 0) << what;
                    EXPECT_EQ(r.run.err, expected.run.err) << what;
                    EXPECT_TRUE(r.output == expected.output) << what;
                    continue;
                }
                const bool readAsUtf8 = !gb2312 && c.kind == Kind::utf8;
                const bool artInUtf8Expected = readAsUtf8 || utf8Mode;
                // What it must print: the twin, or the text itself, byte for byte.
                PrintResult expected = printIn(info.printer, "GB2312", dir, readAsUtf8 ? c.twin : c.text);
                ASSERT_EQ(expected.run.status, 0) << what << ": " << expected.run.err;
                std::string wanted = expected.output;
                if (info.printer == Printer::text && artInUtf8Expected) wanted = artInUtf8(wanted);

                PrintResult r = printIn(info.printer, m.value, dir, c.text);
                const int boxed = readAsUtf8 ? c.boxed : 0;
                EXPECT_EQ(r.run.status, 0) << what;
                EXPECT_EQ(r.run.err, boxed ? dir.path("in.txt") + ": " + std::to_string(boxed) +
                                                 " characters without a glyph printed as boxes\n"
                                           : "")
                    << what;
                EXPECT_TRUE(r.made) << what;
                EXPECT_EQ(r.output, wanted) << what;
            }
}

// A GB18030 or Big5 text prints as its UTF-8 twin does, the characters
// beyond the set from UNIFONT.16 included.
TEST(Utf8Printing, GB18030AndBig5TextsPrintAsTheirUtf8Twins) {
    ScratchFolder dir;
    writeFile(dir.path("font.16"), readFile(HZ_BIN_DIR "/CCLIB.16"));
    ASSERT_EQ(::symlink(HZ_BIN_DIR "/UNIFONT.16", dir.path("UNIFONT.16").c_str()), 0);
    InFolder here(dir.dir());
    const struct {
        const char* mode;
        std::string text;
        std::string utf8;
    } cases[] = {
        {"GB18030", "\xD6\xD0\xF3\x77\xA8\xA6\xA2\xE3\x94\x39\xFC\x36\xA1\xA4\xA1\xAA\r\nab\n",
         "中體é€😀·—\r\nab\n"},
        {"GBK", "\xD6\xD0\xF3\x77\n", "中體\n"},
        {"BIG5", "\xA4\xA4\xC5\xE9,\xA2\xCC\xA4\x51\n", "中體,\u5341\u5341\n"},  // two codes of U+5341
        // auto: no UTF-8, and a sign of GB18030 (a lead below A1, row A8, four bytes)
        {"auto", "\xD6\xD0\xF3\x77\n", "中體\n"},
        {"auto", "\xD6\xD0\xA8\xA6\xA1\xA4\r\nab\n", "中é·\r\nab\n"},
        {"auto", "ab\xD6\xD0\x94\x39\xFC\x36\n", "ab中😀\n"},
    };
    for (const auto& info : printers)
        for (const auto& c : cases) {
            const std::string what = std::string(info.name) + ", " + c.mode + ", " + c.utf8;
            PrintResult twin = printIn(info.printer, "UTF-8", dir, c.utf8);
            PrintResult r = printIn(info.printer, c.mode, dir, c.text);
            EXPECT_EQ(r.run.status, 0) << what << ": " << r.run.err;
            EXPECT_EQ(r.run.err, twin.run.err) << what;
            EXPECT_TRUE(r.output == twin.output) << what;
            EXPECT_GT(r.output.size(), 50u) << what;
        }
}

TEST(Utf8Printing, ABadEncodingNameIsRefusedBeforeAnythingIsOpened) {
    ScratchFolder dir;
    writeFile(dir.path("font.16"), fixtureFontBytes());
    writeFile(dir.path("in.txt"), "A\n");
    const struct {
        const char* value;
        std::string input;
        const char* report;
    } cases[] = {
        {"latin1", dir.path("in.txt"), "HZ_ENCODING: unknown value \"latin1\" (use auto, GB2312, UTF-8, GB18030 or BIG5)\n"},
        {"UTF-16", dir.path("in.txt"), "HZ_ENCODING: unknown value \"UTF-16\" (use auto, GB2312, UTF-8, GB18030 or BIG5)\n"},
        {" auto", dir.path("missing.txt"), "HZ_ENCODING: unknown value \" auto\" (use auto, GB2312, UTF-8, GB18030 or BIG5)\n"},
    };
    for (const auto& c : cases)
        for (const auto& info : printers) {
            writeFile(dir.path("out"), "older bytes");
            RunResult r;
            {
                EncodingSetting setting(c.value);
                r = runInProcess(info.printer, {"-f" + dir.path("font.16"), "-o" + dir.path("out"), c.input});
            }
            EXPECT_EQ(r.status, 1) << info.name << " " << c.value;
            EXPECT_EQ(r.err, c.report) << info.name << " " << c.value;
            EXPECT_EQ(readFile(dir.path("out")), "older bytes") << info.name << " " << c.value;
        }
}

// Every code of the rows of the GB2312 set, 30 to a line, CR LF: rows A1 to
// A7 and B0 to F7.
std::string everyGb2312Character() {
    std::string text;
    int onLine = 0;
    for (int lead = 0xA1; lead <= 0xF7; ++lead) {
        if (lead > 0xA7 && lead < 0xB0) continue;
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            text += static_cast<char>(lead);
            text += static_cast<char>(trail);
            if (++onLine == 30) {
                text += "\r\n";
                onLine = 0;
            }
        }
    }
    return text;
}

// iconv, the command, from `from` to `to` of `input`; `dropUnknown` leaves
// out what it cannot convert (-c).
std::string iconvOf(const std::string& input, const std::string& from, const std::string& to, bool dropUnknown) {
    const std::string iconv = findOnPath("iconv");
    EXPECT_FALSE(iconv.empty()) << "iconv (libc-bin) on the PATH";
    std::vector<std::string> args = {iconv};
    if (dropUnknown) args.push_back("-c");
    args.insert(args.end(), {"-f", from, "-t", to});
    RunOptions options;
    options.input = input;
    RunResult r = resultOf(::runProgram(args, options));
    EXPECT_TRUE(r.status == 0 || dropUnknown) << r.err;
    return r.out;
}

// The UTF-8 twin is what GB18030 reads the codes as (A1A4 the middle dot
// U+00B7, A1AA the dash U+2014); the cells GB2312 leaves empty are left out.
TEST(Utf8Printing, EveryProgramPrintsAUtf8TextAsItsGb2312Twin) {
    ScratchFolder dir;
    const std::string font = HZ_BIN_DIR "/CCLIB.16";
    const std::string filled =
        iconvOf(iconvOf(everyGb2312Character(), "GB2312", "UTF-8", true), "UTF-8", "GB2312", false);
    const struct {
        const char* name;
        std::string utf8;
    } fixtures[] = {
        {"the sample", iconvOf(readFile(HZ_SOURCE_DIR "/samples/sample.txt"), "GB18030", "UTF-8", false)},
        {"every GB2312 character", iconvOf(filled, "GB18030", "UTF-8", false)},
    };
    for (const auto& f : fixtures) {
        ASSERT_GT(f.utf8.size(), 1000u) << f.name;
        writeFile(dir.path("utf8.txt"), f.utf8);
        writeFile(dir.path("gb2312.txt"), iconvOf(f.utf8, "UTF-8", "GB18030", false));
        for (const auto& info : printers) {
            const std::string what = std::string(info.name) + ", " + f.name;
            std::string outputs[4];
            const struct {
                const char* input;
                const char* mode;
            } runs[] = {{"gb2312.txt", ""}, {"gb2312.txt", "GB2312"}, {"utf8.txt", ""}, {"utf8.txt", "UTF-8"}};
            for (int i = 0; i < 4; ++i) {
                RunResult r = runProgram(programPath(info.printer), {"-f" + font, "-oout", runs[i].input},
                                         {{"HZ_ENCODING", runs[i].mode}}, dir.dir());
                EXPECT_EQ(r.status, 0) << what << ", " << runs[i].input << " " << runs[i].mode << ": " << r.err;
                outputs[i] = readFile(dir.path("out"));
            }
            ASSERT_GT(outputs[0].size(), f.utf8.size()) << what;
            EXPECT_TRUE(outputs[1] == outputs[0]) << what << ": the twin read byte for byte in GB2312 mode";
            const std::string utf8Wanted = info.printer == Printer::text ? artInUtf8(outputs[0]) : outputs[0];
            EXPECT_TRUE(outputs[2] == utf8Wanted) << what << ": the UTF-8 text in auto mode";
            EXPECT_TRUE(outputs[3] == utf8Wanted) << what << ": the UTF-8 text in UTF-8 mode";
        }
    }
}

TEST(Utf8Printing, AGb2312TextThatIsNotUtf8IsUntouched) {
    ScratchFolder dir;
    const std::string sample = readFile(HZ_SOURCE_DIR "/samples/sample.txt");
    TextScan scan;
    scanText(scan, reinterpret_cast<const uint8_t*>(sample.data()), sample.size());
    finishScan(scan);
    ASSERT_TRUE(scan.highByte && !scan.valid) << "the sample is GB2312 and no UTF-8";
    for (const auto& info : printers) {
        std::string outputs[2];
        const char* settings[] = {"", "GB2312"};
        for (int i = 0; i < 2; ++i) {
            RunResult r = runProgram(programPath(info.printer),
                                     {"-f" HZ_BIN_DIR "/CCLIB.16", "-oout", HZ_SOURCE_DIR "/samples/sample.txt"},
                                     {{"HZ_ENCODING", settings[i]}}, dir.dir());
            EXPECT_EQ(r.status, 0) << info.name << " " << settings[i] << ": " << r.err;
            EXPECT_EQ(r.err, "") << info.name << " " << settings[i];
            outputs[i] = readFile(dir.path("out"));
        }
        EXPECT_GT(outputs[0].size(), sample.size()) << info.name;
        EXPECT_TRUE(outputs[0] == outputs[1]) << info.name << ": auto prints the GB2312 bytes as they are";
        if (info.printer == Printer::text) {
            EXPECT_NE(outputs[0].find('\xb2'), std::string::npos) << "byte 178 for the block";
        }
    }
}

std::string repeat(const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

TEST(Utf8Printing, CharactersAcrossTheEdgesOfTheInputBlocks) {
    // The text before the edge fills the first block to `edge` bytes short of
    // its end, then the bytes that straddle it; each case prints as its twin.
    const std::string filler = "0123456789abcdef\n";
    const struct {
        const char* name;
        size_t shortOfEnd;   // bytes of the first block left for `atEdge`
        std::string atEdge;  // UTF-8
        std::string twin;    // its GB2312 bytes
        std::string before;  // what the text holds before the filler
    } cases[] = {
        {"a three-byte character, one byte in the first block", 1, "汉", "\xba\xba", "字"},
        {"a three-byte character, two bytes in the first block", 2, "汉", "\xba\xba", "字"},
        {"a two-byte character split", 1, "α", "\xa6\xc1", "字"},
        {"an emoji split after two bytes", 2, "😀", "\xf8\xa4", "字"},
        {"CR LF split", 1, "\r\n", "\r\n", "字"},
        {"a Ctrl-Z just after the edge", 1, "A\x1a\xff", "A\x1a", "字"},
        {"ASCII to the edge, the first character beyond it after", 0, "汉", "\xba\xba", ""},
        {"ASCII for a whole block, then GB2312 bytes", 0, "\xba\xba", "\xba\xba", ""},
        {"ASCII for a whole block, then U+FEFF: a character, no byte-order mark", 0, "\xef\xbb\xbf", "\xf8\xa8", ""},
    };
    ScratchFolder dir;
    writeFile(dir.path("font.16"), fontWithUserGlyph());
    ASSERT_EQ(::symlink(HZ_BIN_DIR "/UNIFONT.16", dir.path("UNIFONT.16").c_str()), 0);
    InFolder here(dir.dir());
    for (const auto& c : cases) {
        std::string text = c.before;
        const size_t firstBlock = TextInput::capacity - c.shortOfEnd;
        while (text.size() + filler.size() <= firstBlock) text += filler;
        text += std::string(firstBlock - text.size(), 'y');
        std::string twin = iconvOf(text, "UTF-8", "GB2312", false) + c.twin;
        text += c.atEdge;
        for (const char* tail : {"汉字\n", "tail\n"}) {
            text += tail;
            twin += iconvOf(tail, "UTF-8", "GB2312", false);
        }
        // No UTF-8: byte for byte in GB2312; auto sees a sign of GB18030 in
        // the UTF-8 tail read as GB18030 (B1 89) and reads it so.
        const bool gb2312 = c.atEdge == "\xba\xba";
        PrintResult expected = printIn(Printer::epson, "GB2312", dir, gb2312 ? text : twin, {"-l32767"});
        PrintResult r = printIn(Printer::epson, gb2312 ? "GB2312" : nullptr, dir, text, {"-l32767"});
        EXPECT_EQ(r.run.status, 0) << c.name << ": " << r.run.err;
        EXPECT_TRUE(r.output == expected.output) << c.name;
        if (gb2312) {
            PrintResult asGb18030 = printIn(Printer::epson, "GB18030", dir, text, {"-l32767"});
            PrintResult inAuto = printIn(Printer::epson, nullptr, dir, text, {"-l32767"});
            EXPECT_EQ(inAuto.run.status, 0) << c.name << ": " << inAuto.run.err;
            EXPECT_TRUE(inAuto.output == asGb18030.output) << c.name << ", auto";
            EXPECT_FALSE(inAuto.output == expected.output) << c.name << ", auto";
        }
    }
}

// The names in a folder, "." and ".." left out.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

TEST(Utf8Printing, AnInputThatCannotSeekPrintsAsTheSameFileDoes) {
    // Through a pipe: what the look ahead reads is kept in memory while it
    // fits a block, then in an unnamed file in TMPDIR, and read again.
    const std::string sampleUtf8 = iconvOf(readFile(HZ_SOURCE_DIR "/samples/sample.txt"), "GB2312", "UTF-8", false);
    const std::string asciiBlock = repeat("0123456789abcdef\n", TextInput::capacity / 17 + 1);
    const struct {
        const char* name;
        Printer printer;
        std::string text;
        const char* mode;
    } cases[] = {
        {"a short UTF-8 text", Printer::pcl, "汉字\r\n", ""},
        {"a UTF-8 text of many blocks", Printer::pcl, repeat(sampleUtf8, 60), ""},
        {"a UTF-8 text of many blocks, in UTF-8 mode", Printer::epson, repeat(sampleUtf8, 60), "UTF-8"},
        {"a UTF-8 text of many blocks, for hztext", Printer::text, repeat(sampleUtf8, 60), ""},
        {"GB2312 bytes after a block of ASCII", Printer::epson,
         asciiBlock + repeat(readFile(HZ_SOURCE_DIR "/samples/sample.txt"), 40), ""},
        {"UTF-8 valid for three blocks, then a GB2312 byte", Printer::pcl, repeat(sampleUtf8, 100) + "\xba\xba\n", ""},
        {"a short GB2312 text for hztext", Printer::text, "\xba\xba\xd7\xd6\n", ""},
    };
    ScratchFolder dir;
    const std::string font = "-f" HZ_BIN_DIR "/CCLIB.16";
    ::mkdir(dir.path("tmp").c_str(), 0700);
    for (const auto& c : cases) {
        writeFile(dir.path("in.txt"), c.text);
        RunResult byName = runProgram(programPath(c.printer), {font, "-onamed", "in.txt"}, {{"HZ_ENCODING", c.mode}},
                                      dir.dir());
        RunOptions options;
        options.folder = dir.dir();
        options.input = c.text;
        options.environment = {{"HZ_PRINTER", std::nullopt},
                               {"TMPDIR", dir.path("tmp")},
                               {"HZ_ENCODING", c.mode[0] ? std::optional<std::string>(c.mode) : std::nullopt}};
        RunResult piped = resultOf(::runProgram({programPath(c.printer), font, "-opiped", "/dev/stdin"}, options));
        EXPECT_EQ(piped.status, byName.status) << c.name << ": " << piped.err;
        EXPECT_EQ(byName.status, 0) << c.name << ": " << byName.err;
        EXPECT_TRUE(readFile(dir.path("piped")) == readFile(dir.path("named"))) << c.name;
        EXPECT_EQ(namesIn(dir.path("tmp")), std::vector<std::string>{}) << c.name << ": the spool has no name";
    }

    // A spool that cannot be made: the run ends before the output exists.
    RunOptions options;
    options.folder = dir.dir();
    options.input = repeat(sampleUtf8, 60);
    options.environment = {{"HZ_PRINTER", std::nullopt}, {"TMPDIR", dir.path("no-such-folder")}, {"HZ_ENCODING", "UTF-8"}};
    RunResult r = resultOf(::runProgram({programPath(Printer::pcl), font, "-onever", "/dev/stdin"}, options));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, dir.path("no-such-folder") + ": No such file or directory\n");
    EXPECT_FALSE(fileExists(dir.path("never")));
}

// A program run on a terminal of its own, in a UTF-8 locale, raw (every byte
// as written); what it wrote there.
std::string runOnTerminal(const std::vector<std::string>& args, const std::string& folder, const char* mode) {
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        termios raw {};
        ::tcgetattr(STDIN_FILENO, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::unsetenv("HZ_PRINTER");
        if (mode) ::setenv(encodingVariable, mode, 1);
        else ::unsetenv(encodingVariable);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string shown;
    if (pid < 0) return shown;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got <= 0) break;  // EIO once the program has ended and closed its side
        shown.append(buffer, static_cast<size_t>(got));
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << args[0];
    return shown;
}

TEST(Utf8Printing, HztextDrawsTheBlockInUtf8ForAUtf8TextOrInUtf8Mode) {
    ScratchFolder dir;
    writeFile(dir.path("font.16"), fixtureFontBytes());
    writeFile(dir.path("gb.txt"), "A\xa1\xa1\n");
    writeFile(dir.path("utf8.txt"), "A　\n");  // U+3000, the code A1 A1 (glyph 0 of the fixture font)
    writeFile(dir.path("ascii.txt"), "A\n");
    const std::string font = "-f" + dir.path("font.16");
    const struct {
        const char* name;
        const char* input;
        const char* mode;  // "": unset
        bool utf8;         // the block as "▓"; else byte 178
    } cases[] = {
        {"GB2312 text", "gb.txt", "", false},
        {"GB2312 text in GB2312 mode", "gb.txt", "GB2312", false},
        {"UTF-8 text", "utf8.txt", "", true},
        {"UTF-8 text in UTF-8 mode", "utf8.txt", "UTF-8", true},
        {"UTF-8 text read as bytes in GB2312 mode", "utf8.txt", "GB2312", false},
        {"ASCII text", "ascii.txt", "", false},
        {"ASCII text in UTF-8 mode", "ascii.txt", "UTF-8", true},
    };
    RunResult reference = runProgram(programPath(Printer::text), {font, "-ogb.art", "gb.txt"}, {}, dir.dir());
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::string gbArt = readFile(dir.path("gb.art"));
    ASSERT_NE(gbArt.find('\xb2'), std::string::npos);
    for (const auto& c : cases) {
        // To a file, and to the console through a pipe: the same bytes.
        RunResult toFile =
            runProgram(programPath(Printer::text), {font, "-oart", c.input}, {{"HZ_ENCODING", c.mode}}, dir.dir());
        RunResult toConsole = runProgram(programPath(Printer::text), {font, c.input}, {{"HZ_ENCODING", c.mode}}, dir.dir());
        EXPECT_EQ(toFile.status, 0) << c.name << ": " << toFile.err;
        const std::string art = readFile(dir.path("art"));
        EXPECT_EQ(toConsole.out, art) << c.name;
        EXPECT_EQ(art.find(c.utf8 ? "\xb2" : "\xe2\x96\x93"), std::string::npos) << c.name;
        EXPECT_NE(art.find(c.utf8 ? "\xe2\x96\x93" : "\xb2"), std::string::npos) << c.name;
        if (std::string(c.input) == "gb.txt" || std::string(c.input) == "utf8.txt") {
            if (!(std::string(c.input) == "utf8.txt" && std::string(c.mode) == "GB2312")) {
                EXPECT_EQ(art, c.utf8 ? artInUtf8(gbArt) : gbArt) << c.name;
            }
        }
    }

    // On a UTF-8 terminal the block shows as "▓" either way: the console
    // shows byte 178 as its code page 437 character, and passes UTF-8 art
    // as it is.
    const std::string shownUtf8 = artInUtf8(gbArt);
    const std::string program = programPath(Printer::text);
    EXPECT_EQ(runOnTerminal({program, font, "gb.txt"}, dir.dir(), nullptr), shownUtf8);
    EXPECT_EQ(runOnTerminal({program, font, "utf8.txt"}, dir.dir(), nullptr), shownUtf8);
    EXPECT_EQ(runOnTerminal({program, font, "gb.txt"}, dir.dir(), "GB2312"), shownUtf8);
}

// Random texts of many blocks, their characters falling across every place
// of the blocks' edges: each prints as its GB2312 twin, through every printer.
TEST(Utf8Printing, RandomTextsOfManyBlocksPrintAsTheirTwins) {
    const struct {
        const char* utf8;
        const char* twin;
    } pieces[] = {{"a", "a"},         {"Zq", "Zq"},          {"\r\n", "\r\n"}, {"\n", "\n"},
                  {"汉", "\xba\xba"}, {"字", "\xd7\xd6"},    {"α", "\xa6\xc1"},  {"——", "\xa1\xaa\xa1\xaa"},
                  {"　", "\xa1\xa1"}, {"\t", "\t"}};
    ScratchFolder dir;
    writeFile(dir.path("font.16"), fontWithUserGlyph());
    std::mt19937 random(18030);
    for (const auto& info : printers) {
        std::string text, twin;
        while (text.size() < 3 * TextInput::capacity + 1000) {
            const auto& piece = pieces[random() % std::size(pieces)];
            text += piece.utf8;
            twin += piece.twin;
        }
        PrintResult expected = printIn(info.printer, "GB2312", dir, twin, {"-l32767"});
        PrintResult r = printIn(info.printer, nullptr, dir, text, {"-l32767"});
        EXPECT_EQ(r.run.status, 0) << info.name << ": " << r.run.err;
        const std::string wanted = info.printer == Printer::text ? artInUtf8(expected.output) : expected.output;
        EXPECT_TRUE(r.output == wanted) << info.name;
    }
}

// What the reading loop hands a module, one token a call: "A" an ASCII
// byte, "g658" a glyph, "u192" a glyph of UNIFONT.16, "|" the end of a line.
std::vector<std::string> handedOver;
int recordAscii(PrintRun&, int lineWidth, uint8_t c) {
    handedOver.push_back(std::string(1, static_cast<char>(c)));
    return lineWidth + 1;
}
int recordGlyph(PrintRun& run, int lineWidth, GlyphIndex index) {
    // A glyph of UNIFONT.16 by the character its slot holds now: "u192".
    const int slot = index - UnicodeGlyphs::firstSlot;
    if (slot >= 0) handedOver.push_back("u" + std::to_string(run.unicodeGlyphs.held[slot] - 1));
    else handedOver.push_back("g" + std::to_string(index));
    return lineWidth + 2;
}
void recordLine(PrintRun&, int) { handedOver.push_back("|"); }

PrintRun changingRun;

// Both ways of drawing a UTF-8 text: the loop on this thread, and the text
// read on a second thread while this one draws.
const SecondThread bothWays[] = {SecondThread::never, SecondThread::always};

// Puts the choice back when the test ends.
class SecondThreadChoice {
public:
    explicit SecondThreadChoice(SecondThread choice) : before_(chooseSecondThreadForTest(choice)) {}
    ~SecondThreadChoice() { chooseSecondThreadForTest(before_); }

private:
    SecondThread before_;
};

const char* nameOf(SecondThread way) { return way == SecondThread::never ? "one thread" : "two threads"; }

// A text that is UTF-8 when it is scanned and then changes before it is read
// again: the loop prints what it finds up to the first sequence that is no
// longer UTF-8, and the run ends with EILSEQ; a text changed into other good
// UTF-8 prints as it now stands.
TEST(Utf8Printing, ATextChangedAfterItsScanPrintsUpToWhereItIsNoUtf8) {
    const std::string han = "g" + std::to_string(glyphIndexOf(0xBA, 0xBA));
    const std::string zi = "g" + std::to_string(glyphIndexOf(0xD7, 0xD6));
    const struct {
        const char* name;
        std::string now;  // the text when it is read again
        std::vector<std::string> handed;
        int error;
    } cases[] = {
        {"a byte that is no UTF-8", "\r\n汉A\xff字\n", {"|", han, "A", "|"}, EILSEQ},
        {"a sequence cut short at the end", "汉\r\n\xe5\xad", {han, "|"}, EILSEQ},
        {"a surrogate", "A\xed\xa0\x80", {"A", "|"}, EILSEQ},
        {"other good UTF-8, a Ctrl-Z ending it", "字\r\nB\x1a\xff", {zi, "|", "B", "|"}, 0},
    };
    ScratchFolder dir;
    const std::string path = dir.path("in.txt");
    for (SecondThread way : bothWays) {
        SecondThreadChoice choice(way);
        for (const auto& c : cases) {
            writeFile(path, "汉字 scanned as good UTF-8, and long enough for every case below\n");
            TextInput& in = changingRun.input;
            ASSERT_TRUE(openTextInput(in, path.c_str())) << c.name;
            InputFault fault;
            ASSERT_TRUE(beginTextInput(in, EncodingMode::utf8, true, fault)) << c.name;
            ASSERT_TRUE(in.rawUtf8) << c.name;
            // The same file, rewritten in place.
            {
                FILE* f = std::fopen(path.c_str(), "r+");
                ASSERT_NE(f, nullptr);
                ASSERT_EQ(::ftruncate(fileno(f), 0), 0);
                std::fwrite(c.now.data(), 1, c.now.size(), f);
                std::fclose(f);
            }
            changingRun.settings.maxcol = 100;
            handedOver.clear();
            printLines<recordAscii, recordGlyph, recordLine>(changingRun);
            closeTextInput(in);
            EXPECT_EQ(handedOver, c.handed) << c.name << ", " << nameOf(way);
            EXPECT_EQ(in.fault.error, c.error) << c.name << ", " << nameOf(way);
        }
    }
}

// The look ahead of a long file, read on a second thread while this one
// scans, finds what it finds alone: UTF-8 to the end; not UTF-8 at a block
// far into the text, with or without a sign of GB18030 there (the scan
// stops and the reader with it); a sequence cut short at the very end; a
// Ctrl-Z before a byte that is no UTF-8. And the text then prints the same.
TEST(Utf8Printing, ALookAheadOnASecondThreadFindsWhatItFindsAlone) {
    std::string text;
    for (int i = 0; text.size() < 6 * TextInput::capacity; ++i) text += i % 7 == 0 ? "汉字 line\r\n" : "——字α";
    const size_t far = 4 * TextInput::capacity + 5;
    // The text's first four blocks, then one of GB2312 alone.
    std::string fourBlocks = text.substr(0, text.rfind("汉", 4 * TextInput::capacity));
    fourBlocks.resize(4 * TextInput::capacity, 'x');
    std::string gb2312Block;
    while (gb2312Block.size() < TextInput::capacity) gb2312Block += "\xb0\xa1";
    const struct {
        const char* name;
        std::string bytes;
        bool utf8, gb18030;
    } cases[] = {
        {"UTF-8 to its end", text, true, false},
        {"no UTF-8 far in, a GB18030 sign there", text.substr(0, far) + "\x81\x30\x81\x30" + text, false, true},
        {"no UTF-8 far in, no sign in its block", fourBlocks + gb2312Block + text, false, false},
        {"cut short at the end", text + "\xe6\xb1", false, false},
        {"a Ctrl-Z before the end", text.substr(0, far) + "\x1a\xff" + text, true, false},
    };
    ScratchFolder dir;
    const std::string path = dir.path("in.txt");
    changingRun.prepareGlyphs = [](FontCopy&) {};
    for (const auto& c : cases) {
        writeFile(path, c.bytes);
        std::vector<std::string> handed[std::size(bothWays)];
        for (size_t w = 0; w < std::size(bothWays); ++w) {
            SecondThreadChoice choice(bothWays[w]);
            TextInput& in = changingRun.input;
            ASSERT_TRUE(openTextInput(in, path.c_str())) << c.name;
            InputFault fault;
            ASSERT_TRUE(beginTextInput(in, EncodingMode::automatic, true, fault)) << c.name;
            EXPECT_EQ(in.rawUtf8, c.utf8) << c.name << ", " << nameOf(bothWays[w]);
            EXPECT_EQ(in.reading == TextEncoding::gb18030 && in.utf8, c.gb18030) << c.name << ", " << nameOf(bothWays[w]);
            changingRun.settings.maxcol = 100;
            handedOver.clear();
            printLines<recordAscii, recordGlyph, recordLine>(changingRun);
            closeTextInput(in);
            EXPECT_EQ(in.fault.error, 0) << c.name << ", " << nameOf(bothWays[w]);
            handed[w] = handedOver;
        }
        EXPECT_GT(handed[0].size(), TextInput::capacity) << c.name;
        EXPECT_TRUE(handed[1] == handed[0]) << c.name;
    }
}

// A long text, read on a second thread, hands the module the same cells in
// the same order as the loop does: tokens of every length across the
// blocks' edges and the ring's turns, lines cut at maxcol, characters drawn
// from UNIFONT.16 (a box here: no such font is open), a byte-order mark,
// and a Ctrl-Z or a byte that is no UTF-8 (the text changed after its scan)
// ending the text far into it.
TEST(Utf8Printing, ASecondThreadHandsTheModuleWhatTheLoopDoes) {
    const char* pieces[] = {"a", "Zq", "\r\n", "\n", "\r", "\t", "汉", "字", "α", "À", "€", "😀", "　", "——"};
    std::mt19937 random(2027);
    std::string text;
    while (text.size() < 5 * TextInput::capacity) text += pieces[random() % std::size(pieces)];
    const struct {
        const char* name;
        std::string scanned, read;  // the text when it is scanned, and when it is read again
        int error;
    } cases[] = {
        {"to its end", text, text, 0},
        {"after a byte-order mark", "\xef\xbb\xbf" + text, "\xef\xbb\xbf" + text, 0},
        {"to a Ctrl-Z", text, text.substr(0, 4 * TextInput::capacity + 7) + "\x1a" + text, 0},
        {"to a byte that is no UTF-8", text, text.substr(0, 3 * TextInput::capacity + 1) + "\xff" + text, EILSEQ},
    };
    ScratchFolder dir;
    const std::string path = dir.path("in.txt");
    changingRun.prepareGlyphs = [](FontCopy&) {};
    for (const auto& c : cases) {
        std::vector<std::string> handed[std::size(bothWays)];
        int error[std::size(bothWays)] = {};
        for (size_t w = 0; w < std::size(bothWays); ++w) {
            SecondThreadChoice choice(bothWays[w]);
            writeFile(path, c.scanned);
            TextInput& in = changingRun.input;
            ASSERT_TRUE(openTextInput(in, path.c_str())) << c.name;
            InputFault fault;
            ASSERT_TRUE(beginTextInput(in, EncodingMode::utf8, true, fault)) << c.name;
            writeFile(path, c.read);
            changingRun.settings.maxcol = 37;
            handedOver.clear();
            printLines<recordAscii, recordGlyph, recordLine>(changingRun);
            closeTextInput(in);
            handed[w] = handedOver;
            error[w] = in.fault.error;
        }
        EXPECT_GT(handed[0].size(), CellStream::ringSize * CellBlock::capacity) << c.name << ": the ring turned";
        EXPECT_TRUE(handed[1] == handed[0]) << c.name;
        EXPECT_EQ(error[0], c.error) << c.name;
        EXPECT_EQ(error[1], c.error) << c.name;
    }
}

}  // namespace
