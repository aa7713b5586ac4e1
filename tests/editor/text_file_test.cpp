// Reading and writing the text file: text mode both ways, the tail of a file
// too long for the buffer, and the save that never damages the old file.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "editor/safe_save_test_hooks.h"
#include "editor/text_file.h"
#include "text/own_codes.h"
#include "editor_test_support.h"

namespace fs = std::filesystem;

namespace {

// Binary mode lets CR and Ctrl-Z through unchanged. A file that cannot be opened gives "", the
// same as an empty one, so a test that must tell the two apart asks fs::exists.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces whatever the file held. The stream is a temporary that dies at the end of the
// statement, which flushes and closes it, so the bytes are in the file before the caller goes on
// to load or save.
void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Changes one environment variable for the life of the record.
class ScopedVariable {
public:
    // The old value is copied into old_ before setenv runs, because the pointer getenv returns may
    // no longer hold the old value once the variable is changed.
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // Puts back the value found at construction, or removes the variable if there was none. Nested
    // records for one variable work as long as the inner one dies first.
    ~ScopedVariable() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the record; the callers here pass string
    // literals.
    const char* name_;
    // Tells a variable that was unset from one set to the empty string. old_ is "" in both cases,
    // but only the first is undone with unsetenv.
    bool had_ = false;
    std::string old_;
};

// A text folder of its own, and beside it the folders a save may keep text
// in: the recovery folder (XDG_STATE_HOME) and the spare one (TMPDIR).
class TextFileTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its two
    // folders.
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array, and dir
        // can be taken from it only after the call.
        char pattern[] = "/tmp/hzedit_text_file_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        char sidePattern[] = "/tmp/hzedit_text_file_side_XXXXXX";
        ASSERT_NE(::mkdtemp(sidePattern), nullptr);
        side = sidePattern;
        // Only the spare folder is made here. "state" is left uncreated, so a save that needs the
        // recovery folder has to make it together with its parents.
        fs::create_directory(side / "tmp");
        state.emplace("XDG_STATE_HOME", (side / "state").string());
        tmpdir.emplace("TMPDIR", (side / "tmp").string());
        path = dir / "text.txt";
        // The editor is one object shared by the tests, so what an earlier test left in it must be
        // cleared.
        resetEditorState(editor);
    }
    // Ends the two variables before the folders they point to are removed. The switch for unnamed
    // files is set back too, since the loops over {false, true} leave it on.
    void TearDown() override {
        state.reset();
        tmpdir.reset();
        avoidUnnamedFilesForTest(false);
        // Passing an error code picks the overloads of remove_all that do not throw, so a folder
        // that cannot be removed does not fail the test.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        fs::remove_all(side, ignored);
    }
    // Writes the bytes to path, then loads them into a freshly reset editor, so the tail, own
    // codes and flags of an earlier case cannot show up in this one. The result is read from the
    // shared editor; the return value only tells whether the load went through and why not.
    LoadOutcome load(const std::string& bytes, EncodingMode mode = EncodingMode::gb2312) {
        writeFile(path, bytes);
        resetEditorState(editor);
        return loadTextFile(editor, path.c_str(), mode);
    }
    // Every name in the folder, sorted, but the ones given.
    std::string otherFiles(std::initializer_list<const char*> known, const fs::path& in = {}) {
        // Each unknown name is followed by a space, so "" means that nothing else lies in the
        // folder. That is how the tests see that a save left no working file behind. An empty `in`
        // stands for the text folder, and subfolders are listed by name but not entered.
        std::string names;
        for (const auto& entry : fs::directory_iterator(in.empty() ? dir : in)) {
            std::string name = entry.path().filename();
            bool isKnown = false;
            for (const char* k : known) isKnown = isKnown || name == k;
            if (!isKnown) names += name + " ";
        }
        return names;
    }
    // The files kept in the recovery folder, by name.
    std::vector<fs::path> recoveryFiles() {
        std::vector<fs::path> found;
        fs::path folder = side / "state" / "hz" / "recovery";
        // A directory_iterator on a folder that does not exist would throw. A recovery folder that
        // was never made counts as one with no files.
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path());
        return found;
    }
    // side lies outside dir, so recovery files and the spare folder do not turn up when otherFiles
    // lists the text folder.
    fs::path dir, side, path;
    // Optional, so that SetUp can start the changes and TearDown can end them at a chosen moment,
    // before the folders go.
    std::optional<ScopedVariable> state, tmpdir;
};

// One load and what the editor must hold after it: text is what can be edited, tail the raw bytes
// kept aside to be written after it. tooLong is true only when the limit cut the text; a tail that
// starts at a Ctrl-Z leaves it false.
struct LoadCase {
    const char* name;
    std::string file;
    std::string text;
    bool tooLong;
    std::string tail;
};

// What follows a full text decides its fate. CRs alone vanish, and the file is not too long. CRs
// and then Ctrl-Z vanish too, and the tail starts at the Ctrl-Z. CRs before any other byte go into
// the tail with it, because from the cut on the file is kept raw.
TEST_F(TextFileTest, LoadsInTextMode) {
    const std::string full(textCapacity, 'a');
    const std::string allButOne(textCapacity - 1, 'a');
    // Two bytes for each byte of text. The last 'a' fills the text, and the CR after it becomes
    // the first byte of the tail, "\rmore", since more text follows.
    std::string spread;  // every text byte followed by a CR: the limit falls in the second read
    for (int i = 0; i < textCapacity; ++i) spread += "a\r";
    // Two bytes, which the cases also split into lead and trail. After textCapacity - 1 bytes only
    // the lead would fit, so the text stops one byte short and the pair goes to the tail; after
    // textCapacity - 2 the pair fills it exactly. A lead byte with no trail after it is kept in
    // the last place.
    const std::string H = hanzi();
    const LoadCase cases[] = {
        {"CR LF line ends", "ab\r\ncd\r\n", "ab\ncd\n", false, ""},
        {"bare LF line ends", "ab\ncd", "ab\ncd", false, ""},
        {"a lone CR inside a line disappears", "a\rb\n", "ab\n", false, ""},
        {"Ctrl-Z ends the text, and all from it is kept", "ab\x1a" "cd\r\n", "ab", false, "\x1a" "cd\r\n"},
        {"a DOS file's last Ctrl-Z is kept", "ab\r\n\x1a", "ab\n", false, "\x1a"},
        {"bytes of every value but CR and Ctrl-Z are kept", std::string("\0\x01\xff\xb0", 4), std::string("\0\x01\xff\xb0", 4),
         false, ""},
        {"exactly the capacity", full, full, false, ""},
        {"the capacity, then only CRs", full + "\r\r\r", full, false, ""},
        {"the capacity, then CRs and Ctrl-Z", full + "\r\r\x1a" "more", full, false, "\x1a" "more"},
        {"one byte more", full + "b", full, true, "b"},
        {"the rest kept raw, CRs and Ctrl-Z too", full + "\r\nmore\r\n\x1a" "after", full, true,
         "\r\nmore\r\n\x1a" "after"},
        {"the limit in a later read", spread + "more", full, true, "\rmore"},
        {"CRs after the limit across reads", full + std::string(70000, '\r') + "x", full, true,
         std::string(70000, '\r') + "x"},
        {"a lead byte in the last place goes to the tail with its trail", allButOne + H + "b",
         allButOne.substr(1) + "a", true, H + "b"},
        {"also when a CR stands between them", allButOne + H.substr(0, 1) + "\r" + H.substr(1),
         allButOne, true, H.substr(0, 1) + "\r" + H.substr(1)},
        {"a trail byte in the last place is taken", allButOne.substr(1) + H + "b", allButOne.substr(1) + H, true, "b"},
        {"a lone lead byte at the end stays", allButOne + H.substr(0, 1), allButOne + H.substr(0, 1), false, ""},
        {"a lone lead byte before the Ctrl-Z stays", allButOne + H.substr(0, 1) + "\x1a",
         allButOne + H.substr(0, 1), false, "\x1a"},
    };
    // Both modes must agree on these files, so automatic has to treat them byte for byte as GB2312
    // mode does, even those holding bytes that form no GB2312 code.
    for (const auto& c : cases)
        for (EncodingMode mode : {EncodingMode::gb2312, EncodingMode::automatic}) {
            LoadOutcome outcome = load(c.file, mode);
            EXPECT_TRUE(outcome.loaded) << c.name << ": " << outcome.refusal;
            EXPECT_EQ(currentText(), c.text) << c.name;
            EXPECT_EQ(editor.fileTooLong, c.tooLong) << c.name;
            EXPECT_EQ(editor.fileTail, c.tail) << c.name;
            EXPECT_TRUE(editor.fileRead) << c.name;
        }
}

// A name with no file behind it is a new text and no error: the load succeeds and creates nothing
// on disk.
TEST_F(TextFileTest, AMissingFileGivesAnEmptyText) {
    LoadOutcome outcome = loadTextFile(editor, (dir / "nothing.txt").c_str(), EncodingMode::automatic);
    EXPECT_TRUE(outcome.loaded);
    EXPECT_EQ(currentText(), "");
    EXPECT_FALSE(editor.fileTooLong);
    // This flag is what tells a new text from a file that was read and found empty. The save
    // depends on the difference when the text is empty.
    EXPECT_FALSE(editor.fileRead);
    EXPECT_FALSE(fs::exists(dir / "nothing.txt"));
}

// What a UTF-8 file gives: codes within the limit, counted in GB2312 bytes,
// and its own bytes from the cut on, which falls on a character.
TEST_F(TextFileTest, LoadsUtf8AsGb2312Codes) {
    const std::string zhong = "\xE4\xB8\xAD", zhongCode = "\xD6\xD0";  // 中
    std::string hanziText, hanziCodes;  // 22527 hanzi: 45054 bytes of codes
    // Both strings grow in step, three bytes of UTF-8 against two of code. The file reaches 67581
    // bytes, but its codes take only 45054, which leaves room for one byte more: in hanziText +
    // "ab" the 'a' still fits and the 'b' is the tail.
    for (int i = 0; i < textCapacity / 2; ++i) hanziText += zhong, hanziCodes += zhongCode;
    // Leaves one byte free, too little for a two-byte code, so the hanzi's three UTF-8 bytes all
    // go to the tail and the last place stays empty.
    const std::string allButOne(textCapacity - 1, 'a');
    // text is in codes but tail in the file's own bytes. lineEnds and mark are what the load must
    // remember for the save; the mark itself is part of neither text nor tail.
    struct Case {
        const char* name;
        std::string file;
        std::string text;
        bool tooLong;
        std::string tail;
        LineEnds lineEnds;
        bool mark;
    };
    // Line ends are judged on the whole file, tail included: in the last two cases the text has no
    // line end at all, and crlf or cr comes from bytes after the cut. Bytes behind a Ctrl-Z are
    // not checked as UTF-8, so the \xFF there does not prevent the load.
    const Case cases[] = {
        {"a hanzi with CR LF", "a\r\n" + zhong + "\r\n", "a\n" + zhongCode + "\n", false, "", LineEnds::crlf, false},
        {"LF line ends", zhong + "\nb\n", zhongCode + "\nb\n", false, "", LineEnds::lf, false},
        {"the Ctrl-Z tail, its own bytes", zhong + "\x1a\xFF junk", zhongCode, false, "\x1a\xFF junk", LineEnds::lf, false},
        {"a byte-order mark", "\xEF\xBB\xBF" + zhong, zhongCode, false, "", LineEnds::lf, true},
        {"the limit counts the codes' bytes", hanziText + "ab", hanziCodes + "a", true, "b", LineEnds::lf, false},
        {"a code that does not fit goes whole to the tail", allButOne + zhong + "x", allButOne, true, zhong + "x",
         LineEnds::lf, false},
        {"CRs after the cut stay in the tail", hanziText + "a\r\r\nz", hanziCodes + "a", true, "\r\r\nz", LineEnds::crlf,
         false},
        {"CRs after the cut are its old-Mac line ends, kept", hanziText + "a\r\r", hanziCodes + "a", true, "\r\r",
         LineEnds::cr, false},
    };
    // Automatic must find UTF-8 by itself and then give just what UTF-8 mode gives.
    for (const Case& c : cases)
        for (EncodingMode mode : {EncodingMode::automatic, EncodingMode::utf8}) {
            LoadOutcome outcome = load(c.file, mode);
            ASSERT_TRUE(outcome.loaded) << c.name << ": " << outcome.refusal;
            EXPECT_EQ(currentText(), c.text) << c.name;
            EXPECT_EQ(editor.fileTooLong, c.tooLong) << c.name;
            EXPECT_EQ(editor.fileTail, c.tail) << c.name;
            EXPECT_EQ(editor.encoding, TextEncoding::utf8) << c.name;
            EXPECT_EQ(editor.lineEnds, c.lineEnds) << c.name;
            EXPECT_EQ(editor.byteOrderMark, c.mark) << c.name;
        }
}

TEST_F(TextFileTest, RefusesOnlyWhatIsNoText) {
    // C4 opens a two-byte UTF-8 sequence, but E3 cannot continue one. In GB2312 mode the same two
    // bytes are taken as they stand.
    const std::string invalid = "ab\xC4\xE3";
    LoadOutcome outcome = load(invalid, EncodingMode::utf8);
    EXPECT_FALSE(outcome.loaded);
    // The refusal is the file's path followed by the system's message for EILSEQ, worded as in
    // glibc.
    EXPECT_EQ(outcome.refusal, path.string() + ": Invalid or incomplete multibyte or wide character");
    EXPECT_EQ(readFile(path), invalid);
    EXPECT_TRUE(load(invalid, EncodingMode::gb2312).loaded) << "byte for byte, it is a text";
}

// Every character beyond the GB2312 set takes a code of the text's own, in
// order of first appearance; so do a CR that is no line end and a Ctrl-Z
// that is not the last byte.
TEST_F(TextFileTest, TakesACodeOfItsOwnForEveryCharacterBeyondTheSet) {
    const std::string text = "\xE9\xAB\x94\xC3\xA9\xE4\xB8\xAD\xE9\xAB\x94\n\xF0\x9F\x98\x80\r\x1A" "a";  // 體é中體\n😀 CR ^Z a
    ASSERT_TRUE(load(text, EncodingMode::automatic).loaded);
    // The own codes run from 81A1: 81A1 and 81A2 for the first two characters, 81A3 for the emoji,
    // 81A4 for the CR and 81A5 for the Ctrl-Z. D6D0 is in the set and takes none, and the repeated
    // first character gets 81A1 again, so the count is 5.
    EXPECT_EQ(currentText(), "\x81\xA1\x81\xA2\xD6\xD0\x81\xA1\n\x81\xA3\x81\xA4\x81\xA5" "a");
    EXPECT_EQ(editor.ownCodes.count, 5);
    EXPECT_EQ(editor.ownCodes.character[3], shownCarriageReturn);
    EXPECT_EQ(editor.ownCodes.character[4], shownEndOfText);
    EXPECT_EQ(editor.lineEnds, LineEnds::lf);
}

// Open, save: the same bytes. One edit (X typed at the start of the text):
// exactly that edit, every other byte as it was.
TEST_F(TextFileTest, EveryTextGoesBackByteForByte) {
    // No expected result is needed: the file's own bytes are what must come back.
    struct Case {
        const char* name;
        std::string file;
        EncodingMode mode;
    };
    std::string manyCharacters;  // more different characters than there are own codes
    // Collects characters that have no code until 3100 are found, at three bytes each. The checks
    // at the end of the test rely on this being more than ownCodeCapacity.
    for (uint32_t c = 0x4E00; manyCharacters.size() < 3 * 3100; ++c)
        if (codeOfCharacter(c).kind == CodeKind::none)
            manyCharacters += std::string{static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                                          static_cast<char>(0x80 | (c & 0x3F))};
    std::string longText;
    while (longText.size() < 50000) longText += "\xE9\xAB\x94 \xE4\xB8\xAD\xC2\xA9\r\n";
    // Going back byte for byte needs more than the characters. Big5 has the codes A2CC and A451
    // for one character, so the save must know which of them stood in the file. A byte-order mark
    // counts as one only at the very start; after a CR the same bytes are text.
    const Case cases[] = {
        {"traditional, accents, symbols, dashes, emoji", "\xE9\xAB\x94 \xC3\xA9 \xC2\xA9 \xE2\x82\xAC \xE2\x94\x80 "
         "\xE2\x80\x94 \xC2\xB7 \xF0\x9F\x98\x80\n", EncodingMode::automatic},
        {"the same in UTF-8 mode", "\xE9\xAB\x94\xC3\xA9\n", EncodingMode::utf8},
        {"LF", "a\nb\n", EncodingMode::automatic},
        {"CR LF", "\xE4\xB8\xAD\r\nb\r\n", EncodingMode::automatic},
        {"CR", "\xE4\xB8\xAD\rb\r", EncodingMode::automatic},
        {"mixed", "\xE4\xB8\xAD\r\nb\nc\r", EncodingMode::automatic},
        {"a lone CR inside a line", "\xE4\xB8\xAD\ra\r\nb\r\n", EncodingMode::automatic},
        {"a Ctrl-Z inside", "\xE4\xB8\xAD\x1A" "b\x1A", EncodingMode::automatic},
        {"a byte-order mark", "\xEF\xBB\xBF\xE9\xAB\x94\n", EncodingMode::automatic},
        {"U+FEFF after a CR is a character", "\r\xEF\xBB\xBF\xE9\xAB\x94\n", EncodingMode::automatic},
        {"GB18030's mark after a CR is a character", "\r\x84\x31\x95\x33\xD6\xD0\n", EncodingMode::gb18030},
        {"ASCII with CR LF in UTF-8 mode", "a\r\nb\r", EncodingMode::utf8},
        {"GB18030: GBK, four-byte, dot and dash", "\xD6\xD0\xF3\x77\xA8\xA6\xA2\xE3\x94\x39\xFC\x36\xA1\xA4\xA1\xAA\r\n",
         EncodingMode::gb18030},
        {"GB18030 with its byte-order mark", "\x84\x31\x95\x33\xD6\xD0\n", EncodingMode::gb18030},
        {"GB18030 found by auto", "\xD6\xD0\xF3\x77\n", EncodingMode::automatic},
        {"auto's GB18030 keeps a byte that is none", "\xD6\xD0\xF3\x77\xFF\x80\n", EncodingMode::automatic},
        {"Big5, with both codes of one character", "\xA4\xA4\xC5\xE9,\xA2\xCC\xA4\x51\n", EncodingMode::big5},
        {"longer than the editor holds", longText, EncodingMode::automatic},
        {"more characters than own codes", manyCharacters + "\nend", EncodingMode::automatic},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(load(c.file, c.mode).loaded) << c.name;
        // Without this the save would leave the file alone, and the comparison would pass without
        // testing the conversion back.
        editor.modified = true;  // written out, not left as it is
        ASSERT_TRUE(saveTextFile(editor, path.c_str()).saved) << c.name;
        // Compared inside EXPECT_TRUE, so a failure names the case and does not print tens of
        // thousands of bytes.
        EXPECT_TRUE(readFile(path) == c.file) << c.name;

        // Loads again so that the edit is made to the text as it came from the file.
        ASSERT_TRUE(load(c.file, c.mode).loaded) << c.name;
        Cursor k{1, 0, textStart};
        insertBytes(editor.text, k, reinterpret_cast<const uint8_t*>("X"), 1);
        editor.modified = true;
        ASSERT_TRUE(saveTextFile(editor, path.c_str()).saved) << c.name;
        // The mark is no part of the text, so an X typed at the start lands behind it: after 3
        // bytes for UTF-8, after 4 for GB18030. The cases with a CR before those bytes have no
        // mark, and there the X comes first.
        const size_t mark = c.file.starts_with("\xEF\xBB\xBF") ? 3 : c.file.starts_with("\x84\x31\x95\x33") ? 4 : 0;
        EXPECT_TRUE(readFile(path) == c.file.substr(0, mark) + "X" + c.file.substr(mark)) << c.name;
    }
    // F3 77 has a trail byte below A1, which GB2312 does not allow, and this makes automatic take
    // the file for GB18030.
    ASSERT_TRUE(load("\xD6\xD0\xF3\x77", EncodingMode::automatic).loaded);
    EXPECT_EQ(editor.encoding, TextEncoding::gb18030);
    // FF begins no GB18030 code. Automatic keeps such a byte, as a case above shows, but a mode
    // the user asked for refuses the file.
    EXPECT_FALSE(load("\xD6\xD0\xFF", EncodingMode::gb18030).loaded) << "GB18030 mode refuses what is none";
    ASSERT_TRUE(load(manyCharacters, EncodingMode::automatic).loaded);
    // The own codes run out here and not the room: 3100 characters at two bytes each are only 6200
    // bytes, far below textCapacity.
    EXPECT_TRUE(editor.fileTooLong) << "cut at the first character that needs one code more";
    EXPECT_EQ(editor.ownCodes.count, ownCodeCapacity);
}

// Unchanged, a text is not written: the file stays as it is, in every mode
// but GB2312.
TEST_F(TextFileTest, AnUnchangedTextLeavesTheFile) {
    for (EncodingMode mode : {EncodingMode::automatic, EncodingMode::utf8}) {
        const std::string gb = "\xD6\xD0\n\xCE\xC4\n";
        ASSERT_TRUE(load(mode == EncodingMode::utf8 ? "\xE4\xB8\xAD\n" : gb, mode).loaded);
        // Two signs of a write: replacing the file would give the name another inode, and writing
        // in place would change the modification time. Both must stay as they were, although the
        // save reports success.
        struct stat before {}, after {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        EXPECT_TRUE(saveTextFile(editor, path.c_str()).saved);
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file was not replaced";
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
    // The same file with an edit is written, and the LF must not become CR LF as it would in
    // GB2312 mode.
    ASSERT_TRUE(load("\xD6\xD0\n", EncodingMode::automatic).loaded);
    Cursor k{1, 0, textStart};
    insertBytes(editor.text, k, reinterpret_cast<const uint8_t*>("X"), 1);
    editor.modified = true;
    ASSERT_TRUE(saveTextFile(editor, path.c_str()).saved);
    EXPECT_EQ(readFile(path), "X\xD6\xD0\n") << "auto keeps a GB2312 file's LF line ends";
}

// The kind of file has to be checked before anything is read. A load that began to read would hang
// on two of these three names and not merely fail.
TEST_F(TextFileTest, RefusesWhatIsNoOrdinaryFileWithoutReadingIt) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer: opening it would wait for ever
    fs::create_directory(dir / "folder");
    // Seen through the link this is a character device, whose zeros have no end. The refusal names
    // the link, not its target.
    fs::create_symlink("/dev/zero", dir / "endless");
    for (const char* name : {"fifo", "folder", "endless"}) {
        fs::path file = dir / name;
        LoadOutcome outcome = loadTextFile(editor, file.c_str(), EncodingMode::automatic);
        EXPECT_FALSE(outcome.loaded) << name;
        EXPECT_EQ(outcome.refusal, file.string() + ": Not a regular file") << name;
    }
}

struct SaveCase {
    const char* name;
    std::string text;
    std::string written;
};

// Each text is saved over an old file and to a name that is free, once by way of an unnamed file
// and once with the test hook that makes the save use a short name. The result must be the same,
// with nothing left in the folder.
TEST_F(TextFileTest, SavesInTextModeUnnamedOrUnderAShortName) {
    const SaveCase cases[] = {
        {"each LF as CR LF", "ab\ncd\n", "ab\r\ncd\r\n"},
        {"no Ctrl-Z appended", "x", "x"},
        {"LF at start and end", "\n\n", "\r\n\r\n"},
        {"high bytes unchanged", hanzi() + "\n", hanzi() + "\r\n"},
    };
    for (bool avoid : {false, true}) {
        avoidUnnamedFilesForTest(avoid);
        for (const auto& c : cases) {
            for (bool exists : {true, false}) {
                fs::remove(path);
                if (exists) writeFile(path, "old contents");
                // No file was loaded, so the save uses the settings of a reset editor, in which an
                // LF goes out as CR LF.
                setText(c.text);
                SaveOutcome outcome = saveTextFile(editor, path.c_str());
                EXPECT_TRUE(outcome.saved) << c.name << ": " << outcome.reason;
                EXPECT_EQ(readFile(path), c.written) << c.name << (avoid ? ", short name" : ", unnamed");
                EXPECT_EQ(otherFiles({"text.txt"}), "") << c.name;
            }
        }
    }
    // Replacing a file with one link leaves the old bytes whole until the new ones are complete,
    // so no copy has to go to the recovery folder.
    EXPECT_TRUE(recoveryFiles().empty()) << "a save keeps nothing aside";
}

TEST_F(TextFileTest, SavesAsTheFileWasRead) {
    struct Case {
        const char* name;
        std::string file;
        EncodingMode mode;
        // Given in codes, as typing would enter it, while written shows it in the file's encoding.
        // Empty means that the text is saved unedited.
        std::string typedAtStart;  // inserted before the text
        std::string written;
    };
    const std::string zhong = "\xE4\xB8\xAD", zhongCode = "\xD6\xD0";
    // In GB2312 mode the three UTF-8 bytes are plain bytes and go back as such, but the LF after
    // them becomes CR LF even though nothing was edited.
    const Case cases[] = {
        {"UTF-8 with LF stays UTF-8 with LF", zhong + "\nb", EncodingMode::automatic, "", zhong + "\nb"},
        {"UTF-8 with CR LF stays so", zhong + "\r\nb\r\n", EncodingMode::utf8, "", zhong + "\r\nb\r\n"},
        {"a typed code is written as its character", "b\n" + zhong, EncodingMode::automatic, zhongCode,
         zhong + "b\n" + zhong},
        {"the mark is written back", "\xEF\xBB\xBF" "a\n" + zhong, EncodingMode::automatic, "x",
         "\xEF\xBB\xBF" "xa\n" + zhong},
        {"a palette-picked A9 symbol as the symbol it shows", zhong, EncodingMode::automatic, "\xA9\xA1",
         "\xE3\x80\x80" + zhong},
        {"the Ctrl-Z tail as it was", zhong + "\x1a\xFF\r\n", EncodingMode::automatic, "", zhong + "\x1a\xFF\r\n"},
        {"GB2312 mode: CR LF always", zhong + "\n", EncodingMode::gb2312, "", zhong + "\r\n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(load(c.file, c.mode).loaded) << c.name;
        Cursor k{1, 0, textStart};
        insertBytes(editor.text, k, reinterpret_cast<const uint8_t*>(c.typedAtStart.data()),
                    static_cast<int>(c.typedAtStart.size()));
        // Unedited cases are saved with modified off. Outside GB2312 mode the file may then simply
        // stay; in GB2312 mode it is written all the same.
        editor.modified = !c.typedAtStart.empty();
        SaveOutcome outcome = saveTextFile(editor, path.c_str());
        EXPECT_TRUE(outcome.saved) << c.name << ": " << outcome.reason;
        EXPECT_EQ(readFile(path), c.written) << c.name;
    }
}

TEST_F(TextFileTest, ACodeWithoutACharacterLeavesTheFileAndGoesWholeIntoTheRescue) {
    const std::string file = "a\n\xE4\xB8\xAD\n";
    ASSERT_TRUE(load(file, EncodingMode::automatic).loaded);
    // Past the 'a' and the LF, so the bad code lands in front of the hanzi.
    Cursor k = cursorAfter(2);  // the start of line 2
    // 80 is too low for a GB2312 trail byte, so the pair names no character and cannot be turned
    // into UTF-8. The save must refuse before it touches the file.
    const uint8_t noCharacter[] = {0xA1, 0x80};
    insertBytes(editor.text, k, noCharacter, 2);
    editor.modified = true;
    SaveOutcome outcome = saveTextFile(editor, path.c_str());
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.reason, "line 2 holds the code A180, which has no character");
    EXPECT_EQ(readFile(path), file) << "the file as it was";
    // The rescue is not converted to UTF-8, since the very code that stopped the save would stop
    // it again. It holds D6 D0 for the hanzi where the file has E4 B8 AD.
    ASSERT_FALSE(outcome.rescueName.empty());
    EXPECT_EQ(readFile(outcome.rescueName), "a\n\xA1\x80\xD6\xD0\n") << "the text's own bytes, the file's line ends";

    // A lone lead byte at the end has no character either.
    ASSERT_TRUE(load(file, EncodingMode::automatic).loaded);
    k = cursorAfter(4);
    const uint8_t lead = 0xB0;
    insertBytes(editor.text, k, &lead, 1);
    editor.modified = true;
    outcome = saveTextFile(editor, path.c_str());
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.reason, "line 3 holds the code B0, which has no character");
    EXPECT_EQ(readFile(path), file);
}

TEST_F(TextFileTest, ATooLongFileIsWrittenBackWhole) {
    std::string file;
    // Plain ASCII, so the cut cannot fall inside a two-byte code and the text fills the capacity
    // exactly, as checked below.
    for (int i = 0; file.size() < 60000; ++i) file += "line " + std::to_string(i) + "\r\n";
    load(file);
    ASSERT_TRUE(editor.fileTooLong);
    ASSERT_EQ(editor.text.end - textStart, textCapacity);
    // The save turns each LF of the text back into CR LF and adds the tail raw, so wherever the
    // cut fell the two parts join into the old file.
    ASSERT_TRUE(saveTextFile(editor, path.c_str()).saved);
    EXPECT_EQ(readFile(path), file);

    // An edit at the start shifts the text, and the tail still follows it.
    load(file);
    setText("edited\n" + currentText().substr(0, 100));
    // A short tail put in by hand makes the end of the file easy to check. It holds no line end,
    // and the save must append it as it is.
    editor.fileTail = "TAIL";
    ASSERT_TRUE(saveTextFile(editor, path.c_str()).saved);
    EXPECT_EQ(readFile(path).substr(0, 8), "edited\r\n");
    EXPECT_EQ(readFile(path).substr(readFile(path).size() - 4), "TAIL");
}

// An empty text may mean that nothing was ever read or that the user deleted everything. Only in
// the second case may the save empty the file, so what was read decides, not the text alone.
TEST_F(TextFileTest, AnEmptyTextWritesNothingUnlessATextReadWasDeleted) {
    writeFile(path, "keep me\r\n");
    setText("");
    editor.fileTail = "a tail of a text never read";
    // saved says that nothing went wrong, not that something was written. Here the tail is ignored
    // as well, since no text was read with it.
    EXPECT_TRUE(saveTextFile(editor, path.c_str()).saved);
    EXPECT_EQ(readFile(path), "keep me\r\n");

    setText("");
    EXPECT_TRUE(saveTextFile(editor, (dir / "new.txt").c_str()).saved);
    EXPECT_FALSE(fs::exists(dir / "new.txt"));

    // A file read with nothing in it, saved as it came: nothing is written.
    load("\r\r\x1a" "tail");
    // The load dropped the two CRs, so a rewrite would lose them. That they are still there shows
    // that the file was left alone.
    EXPECT_TRUE(saveTextFile(editor, path.c_str()).saved);
    EXPECT_EQ(readFile(path), "\r\r\x1a" "tail");

    // Read, then deleted whole: the file becomes its tail alone.
    for (const auto& [file, written] : {std::pair<std::string, std::string>{"ab\r\n", ""},
                                        std::pair<std::string, std::string>{"ab\x1a" "after", "\x1a" "after"}}) {
        load(file);
        // The cursor stays at the start while the loop deletes the character behind it, until the
        // end of the text reaches textStart. What remains to be written is the tail, or nothing.
        Cursor k{1, 0, textStart};
        while (editor.text.end > textStart) deleteChar(editor.text, k);
        ASSERT_TRUE(saveTextFile(editor, path.c_str()).saved) << file;
        EXPECT_EQ(readFile(path), written) << file;
    }
}

TEST_F(TextFileTest, KeepsThePermissions) {
    writeFile(path, "old");
    ::chmod(path.c_str(), 0640);
    setText("new");
    ASSERT_TRUE(saveTextFile(editor, path.c_str()).saved);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type, which st_mode holds as well.
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // A new file gets what creating it in text mode gives: 0666 less the umask.
    mode_t mask = ::umask(022);
    fs::path fresh = dir / "fresh.txt";
    ASSERT_TRUE(saveTextFile(editor, fresh.c_str()).saved);
    ::umask(mask);
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    // 0666 without the bits of 022 is 0644. The umask belongs to the whole process, so it is set
    // for this one save and put back before the check.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(TextFileTest, SavesThroughASymbolicLinkAlsoOneThatNamesNoFileYet) {
    writeFile(dir / "other.txt", "old");
    fs::create_symlink(dir / "other.txt", dir / "link.txt");
    fs::create_directory(dir / "sub");
    // Leads to new.txt in dir, one level above sub. Resolved from the link's place in the chain it
    // is found; from the working directory it would be another file.
    fs::create_symlink("../new.txt", dir / "sub" / "dangling.txt");  // relative to the link's folder
    fs::create_symlink("dangling.txt", dir / "sub" / "chain.txt");
    setText("new\n");
    ASSERT_TRUE(saveTextFile(editor, (dir / "link.txt").c_str()).saved);
    // A rename onto the link's own name would turn the link into an ordinary file and leave
    // other.txt with its old text.
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(readFile(dir / "other.txt"), "new\r\n");

    for (bool avoid : {false, true}) {
        avoidUnnamedFilesForTest(avoid);
        // Removed in each round, so that both ways of saving meet a link whose target does not
        // exist.
        fs::remove(dir / "new.txt");
        ASSERT_TRUE(saveTextFile(editor, (dir / "sub" / "chain.txt").c_str()).saved);
        EXPECT_TRUE(fs::is_symlink(dir / "sub" / "chain.txt") && fs::is_symlink(dir / "sub" / "dangling.txt"));
        EXPECT_EQ(readFile(dir / "new.txt"), "new\r\n") << "the file the link names is created";
    }
    EXPECT_EQ(otherFiles({"other.txt", "link.txt", "sub", "new.txt"}), "");
}

TEST_F(TextFileTest, AFileWithSeveralLinksIsWrittenInPlaceAfterItsOldBytesAreKept) {
    writeFile(path, "old text\r\n");
    // A rename would give the new text to one name only and leave the other with the old file.
    // Keeping both names together means writing into the same inode.
    fs::create_hard_link(path, dir / "second name.txt");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    setText("new\n");
    SaveOutcome outcome = saveTextFile(editor, path.c_str());
    ASSERT_TRUE(outcome.saved) << outcome.reason;
    EXPECT_EQ(readFile(path), "new\r\n");
    EXPECT_EQ(readFile(dir / "second name.txt"), "new\r\n") << "every link sees the new text";
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // The same inode and still two links: the file was written in place.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    // Writing in place destroys the old bytes as it goes, so they are first copied to the recovery
    // folder. One save leaves one copy.
    std::vector<fs::path> kept = recoveryFiles();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readFile(kept[0]), "old text\r\n");
    // rfind with position 0 looks only at the start, so this asks whether the name begins with
    // "text.txt-".
    EXPECT_EQ(kept[0].filename().string().rfind("text.txt-", 0), 0u) << kept[0];
    // The copy may hold private text, so only its owner may read it, and only the owner may enter
    // the folder.
    EXPECT_EQ(fs::status(kept[0]).permissions(), fs::perms(0600));
    EXPECT_EQ(fs::status(kept[0].parent_path()).permissions(), fs::perms(0700));
    EXPECT_EQ(otherFiles({"text.txt", "second name.txt"}), "");
}

TEST_F(TextFileTest, ANameAtTheSystemsLimitSavesAndItsRescueFindsAPlace) {
    // Linux file systems commonly allow 255 bytes for a name, so only five more would fit. A
    // working or rescue name made by lengthening this one would soon be refused.
    const std::string name(250, 'n');
    for (bool avoid : {false, true}) {
        avoidUnnamedFilesForTest(avoid);
        fs::remove(dir / name);
        writeFile(dir / name, "old");
        setText("new\n");
        SaveOutcome outcome = saveTextFile(editor, (dir / name).c_str());
        EXPECT_TRUE(outcome.saved) << outcome.reason;
        EXPECT_EQ(readFile(dir / name), "new\r\n");
        EXPECT_EQ(otherFiles({name.c_str()}), "");
    }
    // Refused (read only, as seen by anyone: a folder in its place), the
    // rescue beside it takes a short name.
    fs::remove(dir / name);
    fs::create_directory(dir / name);
    SaveOutcome outcome = saveTextFile(editor, (dir / name).c_str());
    EXPECT_FALSE(outcome.saved);
    ASSERT_FALSE(outcome.rescueName.empty());
    // The rescue still goes beside the file. Only its name is of another kind, one that does not
    // contain the 250 letters.
    EXPECT_EQ(fs::path(outcome.rescueName).parent_path(), dir);
    EXPECT_EQ(fs::path(outcome.rescueName).filename().string().rfind("hz-rescue-", 0), 0u) << outcome.rescueName;
    EXPECT_EQ(readFile(outcome.rescueName), "new\r\n");
}

TEST_F(TextFileTest, AFailedSaveKeepsTheOldFileAndRescuesTheText) {
    // A folder where the file should be: it stays, and the text is kept beside it.
    fs::create_directory(dir / "text.txt");
    // A folder with something in it cannot be replaced unnoticed, and its contents show afterwards
    // that the save left it alone.
    writeFile(dir / "text.txt" / "inside", "untouched");
    setText("the text\n");
    SaveOutcome outcome = saveTextFile(editor, path.c_str());
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.reason, "Not a regular file");
    ASSERT_FALSE(outcome.rescueName.empty());
    EXPECT_EQ(fs::path(outcome.rescueName).parent_path(), dir);
    // The rescue is written as the file would have been, with CR LF line ends.
    EXPECT_EQ(readFile(outcome.rescueName), "the text\r\n");
    EXPECT_EQ(readFile(dir / "text.txt" / "inside"), "untouched");
    // No half-written file is left behind.
    EXPECT_EQ(otherFiles({"text.txt", fs::path(outcome.rescueName).filename().c_str()}), "");
}

TEST_F(TextFileTest, ARescueWithoutTheFilesFolderGoesToTheRecoveryFolderElseTmpdir) {
    setText("lost?\n");
    // The folder does not exist, so neither the file nor a rescue beside it can be made, and the
    // recovery folder is next in line.
    const fs::path nowhere = dir / "no such folder" / "text.txt";
    SaveOutcome outcome = saveTextFile(editor, nowhere.c_str());
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.reason, "No such file or directory");
    ASSERT_EQ(recoveryFiles().size(), 1u);
    EXPECT_EQ(outcome.rescueName, recoveryFiles()[0].string());
    EXPECT_EQ(readFile(outcome.rescueName), "lost?\r\n");

    // A recovery folder that cannot be made: a private folder under $TMPDIR.
    writeFile(side / "blocked", "a file, no folder");
    // Covers the fixture's value until the test body ends, which is before TearDown, so the two
    // records are undone in the right order. No folder can be made under a plain file, which shuts
    // out the recovery folder.
    ScopedVariable blocked("XDG_STATE_HOME", (side / "blocked").string());
    outcome = saveTextFile(editor, nowhere.c_str());
    ASSERT_FALSE(outcome.rescueName.empty());
    // Two levels up: between the spare folder and the rescue lies a folder made for it, open to
    // its owner alone, since a temporary folder may be shared with other users.
    EXPECT_EQ(fs::path(outcome.rescueName).parent_path().parent_path(), side / "tmp");
    EXPECT_EQ(fs::status(fs::path(outcome.rescueName).parent_path()).permissions(), fs::perms(0700));
    EXPECT_EQ(readFile(outcome.rescueName), "lost?\r\n");
}

// The result of a save made in a child process, as it reported it.
struct ChildSave {
    // Stays -1 if the pipe or the fork fails or a signal ends the child. 0 only means that the
    // save ran and reported; whether it was refused is in the message.
    int status = -1;      // the child's exit status
    std::string message;  // what it wrote: the outcome's fields a line each, or why it could not save
};

// Two statuses that say the test could not be set up here. The caller skips on them, since they
// tell nothing about the save.
constexpr int childCannotDrop = 125;   // the child could not become the user asked for
constexpr int childCannotReach = 124;  // the file is out of that user's reach

// Saves the editor's text to `path` in a forked child which, when `asUser`
// is not -1, first becomes that user and group (setgid, then setuid). The
// child reports through its exit status and a pipe, and never returns into
// the test.
ChildSave saveInChild(const fs::path& path, int asUser) {
    ChildSave result;
    int report[2];
    if (::pipe(report) != 0) return result;
    // The child gets a copy of the process, the shared editor and its text included. Nothing the
    // save changes in that copy comes back, so the outcome has to travel through the pipe.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        // Sends the message, which write may take in pieces, and ends the child. _exit skips the
        // exit handlers and the flushing of output buffered before the fork, which belong to the
        // parent.
        auto finish = [&](int status, const std::string& message) {
            for (size_t sent = 0; sent < message.size();) {
                ssize_t n = ::write(report[1], message.data() + sent, message.size() - sent);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            ::_exit(status);
        };
        // The order matters: groups first, then the group, the user last. Once setuid has given up
        // root, the process may no longer change its groups.
        if (asUser >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(asUser)) != 0 ||
                            ::setuid(static_cast<uid_t>(asUser)) != 0))
            finish(childCannotDrop, std::strerror(errno));
        if (asUser >= 0 && ::geteuid() != static_cast<uid_t>(asUser)) finish(childCannotDrop, "the user stayed");
        // Looks at the file as the new user. If that user cannot get to the path at all, a refused
        // save would prove nothing about the read-only file.
        struct stat file {};
        if (::stat(path.c_str(), &file) != 0) finish(childCannotReach, std::strerror(errno));
        SaveOutcome outcome = saveTextFile(editor, path.c_str());
        // Three lines even when reason or rescueName is empty, so the reader can take them by
        // position.
        finish(0, std::string(outcome.saved ? "saved" : "refused") + "\n" + outcome.reason + "\n" +
                      outcome.rescueName + "\n");
    }
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return result;
    }
    char buffer[4096];
    // Reads until the child's end of the pipe is closed. This works only because the parent closed
    // its own write end first; otherwise read would wait for ever. It also comes before waitpid,
    // as a child with more to say than the pipe holds would block while the parent waited for it.
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) result.message.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR) break;
    }
    ::close(report[0]);
    int status = 0;
    // A signal may interrupt the wait, which is then simply repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

TEST_F(TextFileTest, AReadOnlyFileIsNotReplaced) {
    // The folder is open to the saving user, so only the save's own refusal
    // stops a rename over the read-only file. Permissions do not bind root:
    // as root, the save runs as user nobody, in a folder given to that user.
    constexpr int nobody = 65534;
    const bool root = ::geteuid() == 0;
    // The folder goes to nobody, but the file is written afterwards by root. The saving user may
    // thus rename within the folder and read the file, but not write to it.
    if (root && ::chown(dir.c_str(), nobody, nobody) != 0)
        GTEST_SKIP() << "cannot give the test folder to user nobody: " << std::strerror(errno);
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    writeFile(path, "read only");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // Set before the fork, so the child has the text in its copy of the editor.
    setText("new");

    // Without root there is no user to change to, and none is needed: the 0444 mode already binds
    // the user who runs the test.
    ChildSave save = saveInChild(path, root ? nobody : -1);
    if (save.status == childCannotDrop) GTEST_SKIP() << "cannot become user nobody: " << save.message;
    if (save.status == childCannotReach) GTEST_SKIP() << "user nobody cannot reach " << path << ": " << save.message;
    ASSERT_EQ(save.status, 0) << save.message;
    // Takes the report apart in the order in which saveInChild wrote it.
    std::istringstream lines(save.message);
    std::string saved, reason, rescueName;
    std::getline(lines, saved);
    std::getline(lines, reason);
    std::getline(lines, rescueName);

    EXPECT_EQ(saved, "refused");
    EXPECT_EQ(reason, "Permission denied");
    EXPECT_EQ(readFile(path), "read only");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0444)) << "the old file itself stays";
    ASSERT_FALSE(rescueName.empty());
    // The folder itself can be written to, so the rescue stays beside the file and does not move
    // on to the recovery folder.
    EXPECT_EQ(fs::path(rescueName).parent_path(), dir);
    EXPECT_EQ(readFile(rescueName), "new");
    EXPECT_EQ(otherFiles({"text.txt", fs::path(rescueName).filename().c_str()}), "") << "nothing else is left";
}

}  // namespace
