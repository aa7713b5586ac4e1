// hzedit run as a user runs it on UTF-8 texts and GB2312 ones, in the three
// modes of HZ_ENCODING: what it saves, what it refuses (the file untouched),
// the rescue of a code that has no character, and a screen that does not
// depend on the encoding.
#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>
#include <vector>

#include "run_support.h"

namespace {

const std::string saveKey = "key 26\n";
const std::string escKey = "key 27\n";

const std::string zhongwen = "\xE4\xB8\xAD\xE6\x96\x87";                                          // 中文
const std::string symbols = "\xE3\x80\x81\xE3\x80\x82\xEF\xBC\x81\xE3\x81\x81\xE3\x82\xA1\xCE\x91\xD0\x90";  // rows A1 to A7
const std::string userGlyph = "\xEE\x88\xB4";                                                      // F8A1's character
const std::string ti = "\xE9\xAB\x94", euro = "\xE2\x82\xAC", emoji = "\xF0\x9F\x98\x80";
const std::string mark = "\xEF\xBB\xBF";
const std::string gb2312Text = "\xD6\xD0\xCE\xC4\r\n";  // 中文 in GB2312: no UTF-8

// iconv's conversion of `in`; nothing when it refuses it.
std::optional<std::string> convert(const char* to, const char* from, const std::string& in) {
    iconv_t c = iconv_open(to, from);
    if (c == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(in.size() * 4 + 16, '\0');
    char* inAt = const_cast<char*>(in.data());
    char* outAt = out.data();
    size_t inLeft = in.size(), outLeft = out.size();
    size_t done = iconv(c, &inAt, &inLeft, &outAt, &outLeft);
    iconv_close(c);
    if (done == static_cast<size_t>(-1)) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

std::string refusal(const std::string& why) { return "hzedit: t.txt: " + why + "\n"; }
std::string lacks(int line, const char* character) {
    return refusal("line " + std::to_string(line) + " holds " + character +
                   ", which GB2312 lacks; set HZ_ENCODING=GB2312 to edit its bytes");
}

struct Case {
    const char* name;
    std::string file;
    const char* mode;  // HZ_ENCODING; "<unset>" for none
    std::string edits;
    std::string saved;  // what the file holds afterwards
    std::string err;    // what is said; a refusal ends with status 1
};

TEST(EncodingRun, WhatTheEditorSavesAndRefusesInEachMode) {
    const std::string utf8Texts[] = {zhongwen + "\n", symbols, userGlyph, zhongwen + "\r\nb\r\n",
                                     zhongwen + "\x1a\xFF rest", mark + "a\n" + zhongwen};
    std::vector<Case> cases = {
        {"ASCII gives no hint: the C locale's GB2312", "Hello\nworld\n", "<unset>", "", "Hello\r\nworld\r\n", ""},
        {"ASCII in UTF-8 mode keeps its LF", "Hello\nworld\n", "UTF-8", "", "Hello\nworld\n", ""},
        {"ASCII in GB2312 mode", "Hello\nworld\n", "GB2312", "", "Hello\r\nworld\r\n", ""},
        {"GB2312 text, auto: byte for byte", gb2312Text, "<unset>", "", gb2312Text, ""},
        {"GB2312 text, GB2312 mode", gb2312Text, "GB2312", "", gb2312Text, ""},
        {"GB2312 text in UTF-8 mode is refused", gb2312Text, "UTF-8", "", gb2312Text,
         refusal("Invalid or incomplete multibyte or wide character")},
        {"traditional", "a\n" + ti, "<unset>", "", "a\n" + ti, lacks(2, "U+9AD4")},
        {"the euro", euro + "5", "UTF-8", "", euro + "5", lacks(1, "U+20AC")},
        {"an emoji", "\n\n" + emoji, "auto", "", "\n\n" + emoji, lacks(3, "U+1F600")},
        {"an emoji's bytes in GB2312 mode", "x" + emoji, "GB2312", "", "x" + emoji, ""},
        {"a mark kept before an edit", mark + "a\n" + zhongwen, "<unset>", "text X\n", mark + "Xa\n" + zhongwen, ""},
        {"a Ctrl-Z tail after an edit", zhongwen + "\x1a\xFF rest", "UTF-8", "text X\n", "X" + zhongwen + "\x1a\xFF rest",
         ""},
        {"a palette-picked A9 symbol is written as the symbol it shows", zhongwen, "<unset>", "click 56 52\n",
         *convert("UTF-8", "GB18030", "\xA1\xA4") + zhongwen, ""},
        {"a user glyph typed as its code", zhongwen, "UTF-8", "key 248 161\n", userGlyph + zhongwen, ""},
    };
    // UTF-8 in, UTF-8 out, byte for byte, where nothing was edited.
    for (const std::string& text : utf8Texts)
        for (const char* mode : {"<unset>", "UTF-8"}) cases.push_back({"unedited UTF-8", text, mode, "", text, ""});
    for (const Case& c : cases) {
        WorkFolder work;
        work.write("t.txt", c.file);
        RunResult r = work.run({"t.txt"}, c.edits + saveKey, {{"HZ_ENCODING", c.mode}});
        const std::string name = std::string(c.name) + ", HZ_ENCODING " + c.mode;
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1) << name << ": " << r.err;
        EXPECT_EQ(r.err, c.err) << name;
        EXPECT_TRUE(work.read("t.txt") == c.saved) << name << ": " << work.read("t.txt");
        EXPECT_TRUE(work.otherFiles({"t.txt"}).empty()) << name;
        EXPECT_TRUE(work.recoveryFiles().empty()) << name;
    }
}

// An edit saved in UTF-8 is what iconv makes of the same edit of the GB2312
// twin saved in GB2312 mode, with the file's own line ends; so is a text that
// gave no hint, saved under a UTF-8 locale.
TEST(EncodingRun, AnEditGoesRoundThroughIconv) {
    const std::string edits = "key 214 208\ntext X\nkey 0 80\nkey 176 161\nkey 13\n";  // 中, X, down, 啊, Enter
    for (const std::string& text : {zhongwen + "\nline two\n", symbols + "\r\n" + zhongwen + "\r\n", std::string("abc")}) {
        for (const char* mode : {"<unset>", "UTF-8"}) {
            std::optional<std::string> twin = convert("GB2312", "UTF-8", text);
            ASSERT_TRUE(twin);
            WorkFolder gb, utf;
            gb.write("t.txt", *twin);
            utf.write("t.txt", text);
            ASSERT_EQ(gb.run({"t.txt"}, edits + saveKey, {{"HZ_ENCODING", "GB2312"}}).status, 0);
            // A UTF-8 locale, for the ASCII text that gives no hint of its own.
            RunResult r = utf.run({"t.txt"}, edits + saveKey, {{"HZ_ENCODING", mode}, {"LC_ALL", "C.UTF-8"}});
            ASSERT_EQ(r.status, 0) << r.err;
            std::optional<std::string> expected = convert("UTF-8", "GB2312", gb.read("t.txt"));
            ASSERT_TRUE(expected);
            // GB2312 is saved with CR LF; a UTF-8 file keeps LF when it had no CR LF.
            if (text.find("\r\n") == std::string::npos)
                for (size_t at; (at = expected->find("\r\n")) != std::string::npos;) expected->erase(at, 1);
            EXPECT_TRUE(utf.read("t.txt") == *expected) << text << ", " << mode << ": " << utf.read("t.txt");
        }
    }
}

// A code that has no character cannot be written as UTF-8: Save leaves the
// file, the text goes whole, as its GB2312 bytes, into the rescue file; the
// recovery of an unsaved text does the same.
TEST(EncodingRun, ACodeWithoutACharacterLeavesTheFileAndIsKeptAsGb2312Bytes) {
    const std::string file = "a\n" + zhongwen + "\n";
    const std::string kept = "a\n\xA1\x80\xD6\xD0\xCE\xC4\n";  // the code typed before 中文, on line 2
    const std::string edits = "key 0 80\nkey 161 128\n";
    {
        WorkFolder work;
        work.write("t.txt", file);
        RunResult r = work.run({"t.txt"}, edits + saveKey);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("hzedit: t.txt was not saved: line 2 holds the code A180, which has no character\n"
                              "hzedit: the text is kept in ",
                              0),
                  0u)
            << r.err;
        EXPECT_EQ(work.read("t.txt"), file);
        std::vector<std::string> others = work.otherFiles({"t.txt"});
        ASSERT_EQ(others.size(), 1u);
        EXPECT_EQ(work.read(others[0]), kept);
    }
    WorkFolder work;
    work.write("t.txt", file);
    RunResult r = work.run({"t.txt"}, edits + escKey);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(work.recoveryFiles().size(), 1u);
    EXPECT_EQ(readFile(work.recoveryFiles()[0]), kept);
    EXPECT_EQ(r.err, "hzedit: unsaved changes kept in " + work.recoveryFiles()[0] +
                         ", as GB2312 bytes: line 2 holds a code that has no character\n");
    EXPECT_EQ(work.read("t.txt"), file);
}

// The prompt line and the text area of a UTF-8 text are those of its GB2312
// twin, the notice of a long file included.
TEST(EncodingRun, TheScreenDoesNotDependOnTheEncoding) {
    std::string longText;
    while (longText.size() < 50000) longText += zhongwen + symbols + "\n";
    for (const std::string& text : {zhongwen + "\r\n" + symbols + userGlyph, longText}) {
        std::optional<std::string> twin = convert("GB2312", "UTF-8", text);
        if (!twin) {  // the user glyph: iconv has none, the editor its code
            twin = convert("GB2312", "UTF-8", text.substr(0, text.size() - userGlyph.size()));
            ASSERT_TRUE(twin);
            *twin += "\xF8\xA1";
        }
        WorkFolder gb, utf;
        gb.write("t.txt", *twin);
        utf.write("t.txt", text);
        const std::string script = "dump first.ppm\nkey 0 80\ndump second.ppm\n" + escKey;
        ASSERT_EQ(gb.run({"t.txt"}, script, {{"HZ_ENCODING", "GB2312"}}).status, 0);
        ASSERT_EQ(utf.run({"t.txt"}, script).status, 0);
        for (const char* dump : {"first.ppm", "second.ppm"}) {
            EXPECT_FALSE(gb.read(dump).empty());
            EXPECT_TRUE(gb.read(dump) == utf.read(dump)) << dump << " of a text of " << text.size() << " bytes";
        }
    }
}

}  // namespace
