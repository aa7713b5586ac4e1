// hzedit run headless as a user runs it: exit status, the file written or
// left alone, and the last screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_support.h"

namespace {

// Its bytes are 0xB0 0xA1, so the script line "key 176 161" types it.
const std::string H = hanziBytes(658);

// Appends enough blanks first, then cuts, so a shorter text is filled and a longer one shortened:
// "row 9" at width 6 becomes "row 9 ".
std::string padded(const std::string& text, size_t width) { return (text + std::string(width, ' ')).substr(0, width); }

TEST(HzeditRun, WithoutAnArgumentShowsTheUsage) {
    WorkFolder work;
    RunResult r = work.run({}, "");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "Chinese Word Processor -- Tarvolen\r\n\nUsage: " HZ_BIN_DIR
                     "/hzedit file (size limited to 45056 bytes)\r\n");
    EXPECT_TRUE(work.otherFiles({}).empty());
}

TEST(HzeditRun, WithoutTheFontEndsBeforeGraphicsAndTouchesNothing) {
    WorkFolder work(false);
    // A copy of the program, with no font beside it.
    fs::create_directory(work.keeping().path("bin"));
    work.program = work.keeping().path("bin/hzedit");
    fs::copy_file(HZ_BIN_DIR "/hzedit", work.program);
    work.write("a.txt", "keep\r\n");
    // The dump is asked for only so that its absence can show that no screen was ever drawn.
    RunResult r = work.run({"a.txt"}, "text X\nkey 26\n", {{"HZ_SCREEN_DUMP", "screen.ppm"}});
    EXPECT_EQ(r.status, 1);
    // rfind from position 0 tests for a prefix; the folders listed after the program's own are
    // left open.
    EXPECT_EQ(r.out.rfind("CCLIB.16 missing\r\nCCLIB.16 was looked for in ., " + work.keeping().path("bin") + ", ", 0), 0u)
        << r.out;
    EXPECT_EQ(work.read("a.txt"), "keep\r\n");
    EXPECT_FALSE(work.exists("screen.ppm")) << "graphics mode was never entered";
}

TEST(HzeditRun, AMissingFileSavedWithoutTypingIsNotCreated) {
    WorkFolder work;
    RunResult r = work.run({"new.txt"}, "key 26\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(work.exists("new.txt"));
    EXPECT_TRUE(work.otherFiles({}).empty());
}

// One run of the editor on t.txt: its bytes before, the input script, and its bytes afterwards.
// Two tables share it.
struct FileCase {
    const char* name;
    std::string before;
    std::string script;
    std::string after;
};

TEST(HzeditRun, TextFilesReadAndWrittenInTextMode) {
    // Key codes are decimal, and a 0 introduces a two-byte key such as 0 83 for Del. In the typing
    // case 8 takes back the c, 13 breaks the line and 26 saves, which leaves "ab", CR LF, "xy".
    // Literals are split after \x1a because a hex escape would otherwise swallow the c and d that
    // follow as further digits.
    const FileCase cases[] = {
        {"CR LF line ends stay CR LF", "ab\r\ncd\r\n", "key 26\n", "ab\r\ncd\r\n"},
        {"bare LF line ends become CR LF", "ab\ncd\n", "key 26\n", "ab\r\ncd\r\n"},
        {"a lone CR disappears", "a\rb\r\n", "key 26\n", "ab\r\n"},
        {"a Ctrl-Z ends the text, and what follows is kept", "ab\r\n\x1a" "cd\r\n", "text X\nkey 26\n",
         "Xab\r\n\x1a" "cd\r\n"},
        {"typing, Enter and Backspace", "xy", "text abc\nkey 8 13 26\n", "ab\r\nxy"},
        {"a hanzi typed as two key bytes", "", "key 176 161\nkey 26\n", H},
        {"a lone high key byte inserts nothing", "", "key 176 65 26\n", "A"},
        {"deleting the whole text read empties the file", "ab", "key 0 83 0 83 26\n", ""},
        {"a text deleted whole keeps the Ctrl-Z tail", "ab\x1a" "z", "key 0 83 0 83 26\n", "\x1a" "z"},
        {"Tab and Ctrl-Enter do nothing", "ab", "key 9 10 26\n", "ab"},
    };
    for (const auto& c : cases) {
        WorkFolder work;
        work.write("t.txt", c.before);
        RunResult r = work.run({"t.txt"}, c.script);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(work.read("t.txt"), c.after) << c.name;
        EXPECT_TRUE(work.otherFiles({"t.txt"}).empty()) << c.name;
    }
}

TEST(HzeditRun, LeavingWithAndWithoutSaving) {
    // A discarded edit leaves "old" and a saved one gives "Xold", so the file tells which way the
    // editor ended. In the drag case the button goes down on Quit but comes up at (10, 130). With
    // text rows 24 pixels apart from y 104 that is row 1, and with 8-pixel columns it is the
    // second character, so Z lands between d and e.
    const FileCase cases[] = {
        {"Esc discards", "old", "text X\nkey 27\n", "old"},
        {"Quit discards", "old", "text X\nclick 70 20\n", "old"},
        {"Ctrl-Z saves", "old", "text X\nkey 26\n", "Xold"},
        {"Save saves", "old", "text X\nclick 10 20\n", "Xold"},
        {"the right button acts as the left", "old", "text X\nclick 70 20 right\n", "old"},
        {"the middle button alone does nothing", "old", "text X\nclick 70 20 middle\nkey 26\n", "Xold"},
        {"a drag from the menu into the text places the cursor", "abc\r\ndef\r\n",
         "down 70 20\nmove 10 130\nup\ntext Z\nkey 26\n", "abc\r\ndZef\r\n"},
    };
    for (const auto& c : cases) {
        WorkFolder work;
        work.write("t.txt", c.before);
        RunResult r = work.run({"t.txt"}, c.script);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(work.read("t.txt"), c.after) << c.name;
    }
}

TEST(HzeditRun, WithoutAMouseTheKeysStillWork) {
    WorkFolder work;
    work.write("t.txt", "abc\r\n");
    // The clicks are skipped; Right, Del, Ctrl-F and typing still act.
    RunResult r = work.run({"t.txt"}, "click 10 20\nkey 0 77 0 83 6\ntext K\nclick 70 20\nkey 26\n",
                           {{"HZ_MOUSE", "none"}});
    EXPECT_EQ(r.status, 0) << r.err;
    // Right passes the a, Del removes the b and K takes its place. Had the first click acted, Save
    // would have ended the run with "abc".
    EXPECT_EQ(work.read("t.txt"), "aKc\r\n");
}

TEST(HzeditRun, JumpAnsweredWithAnArrowGoesToStartThenTypesH) {
    WorkFolder work;
    work.write("t.txt", "abc");
    // 72 is the second byte of the Up key and also the ASCII code of H. The cursor stood after
    // "ab" before the click, so an H in front of the a shows both the jump to the start and the
    // letter typed there.
    RunResult r = work.run({"t.txt"}, "key 0 77 0 77\nclick 200 20\nkey 0 72\nkey 26\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(work.read("t.txt"), "Habc");
}

// What differs between adapters: the screen's height, the y of the frame's bottom line, and the
// ink colour.
struct ScreenCase {
    const char* name;
    const char* adapter;
    int height;
    int bottomFrame;
    int glyphInk;  // the colour of a hanzi's ink in the text
};

TEST(HzeditRun, ScreensOfTheThreeAdapters) {
    const ScreenCase cases[] = {
        {"VGA: 15 rows", "vga", 480, 460, 2},
        {"EGA: 10 rows", "ega", 350, 340, 2},
        {"another adapter: the pixel renderer", "other", 480, 460, 15},
    };
    for (const auto& c : cases) {
        WorkFolder work;
        std::string text = H + "\r\n";
        // Twenty lines with the hanzi's, more than any of the screens shows, so the last visible
        // row is filled.
        for (int i = 1; i < 20; ++i) text += "row " + std::to_string(i) + "\r\n";
        work.write("t.txt", text);
        RunResult r = work.run({"t.txt"}, "key 27\n", {{"HZ_ADAPTER", c.adapter}, {"HZ_SCREEN_DUMP", "s.ppm"}});
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        Screen s = readDump(work.path("s.ppm"));
        ASSERT_TRUE(s.valid()) << c.name;
        EXPECT_EQ(s.height, c.height) << c.name;
        for (int x : {0, 320, 639}) EXPECT_EQ(s.at(x, c.bottomFrame), 1) << c.name;
        // Text starts at y 104 with 24 pixels to a row: 375 / 24 gives 15 rows at height 480, and
        // 245 / 24 gives 10 at height 350.
        int rows = (c.height - 1 - 104) / 24;
        // ASCII is looked for 8 pixels below the row's top, while the hanzi is checked from the
        // top itself. On EGA the last row is "row 9", padded to 6 so that the cell after it must
        // be blank.
        EXPECT_EQ(textAt(s, 0, 104 + 24 * (rows - 1) + 8, 6), padded("row " + std::to_string(rows - 1), 6)) << c.name;
        // ASSERT stops at the first wrong pixel instead of reporting thousands.
        for (int y = c.bottomFrame + 1; y < c.height; ++y)
            for (int x = 0; x < 640; ++x) ASSERT_EQ(s.at(x, y), 0) << c.name << ": nothing below the frame";
        // The hanzi in row 0 in the renderer's ink.
        std::vector<unsigned char> g = fontGlyph(658);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Two bytes make a glyph row, the highest bit leftmost: x 9 in row 3 is byte 7,
                // mask 0x40.
                bool ink = (g[static_cast<size_t>(2 * y + x / 8)] & (0x80 >> (x % 8))) != 0;
                ASSERT_EQ(s.at(x, 104 + y), ink ? c.glyphInk : 0) << c.name << " at " << x << "," << y;
            }
        // The file name on the prompt line, the menu under it.
        EXPECT_EQ(textAt(s, 0, 0, 6), "t.txt ") << c.name;
        EXPECT_EQ(textAt(s, 0, 16, 6), "Save  ") << c.name;
        // y 122 is 18 pixels below the top of row 0, just under the 16-pixel hanzi, at the
        // cursor's starting column.
        EXPECT_EQ(s.at(0, 122), 14) << c.name << ": the cursor mark";
    }
}

TEST(HzeditRun, ATooLongFileShowsItsStartAndSavesWhole) {
    WorkFolder work;
    std::string text;
    // Passes the 45056-byte limit, so part of the file stays out of the editor's text and must
    // still come back on saving.
    for (int i = 0; text.size() < 50000; ++i) text += "line " + std::to_string(i) + "\r\n";
    work.write("t.txt", text);
    RunResult r = work.run({"t.txt"}, "dump first.ppm\nkey 0 80\ndump second.ppm\nkey 26\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(work.read("t.txt"), text);
    Screen first = readDump(work.path("first.ppm"));
    Screen second = readDump(work.path("second.ppm"));
    ASSERT_TRUE(first.valid() && second.valid());
    EXPECT_EQ(textAt(first, 0, 0, 39), "File too long: only the start is shown ");
    // Compared over the notice's full 39 columns, so no remnant of it may stay behind the shorter
    // file name.
    EXPECT_EQ(textAt(second, 0, 0, 39), padded("t.txt", 39));
}

TEST(HzeditRun, AFullTextRefusesTypingWithANotice) {
    WorkFolder work;
    // One byte under the limit in the usage text, and already full: neither a letter nor Enter
    // gets in.
    std::string text(45055, 'x');
    work.write("t.txt", text);
    RunResult r = work.run({"t.txt"}, "text ab\nkey 13\ndump full.ppm\nkey 0 80\ndump after.ppm\nkey 26\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(work.read("t.txt"), text);
    EXPECT_EQ(textAt(readDump(work.path("full.ppm")), 0, 0, 29), "Text full: insertion refused ");
    EXPECT_EQ(textAt(readDump(work.path("after.ppm")), 0, 0, 29), padded("t.txt", 29));
}

TEST(HzeditRun, AFailedSaveIsReportedAndTheTextRescued) {
    struct Case {
        const char* name;
        std::string file;
        std::string reason;
        bool besideTheFile;  // else in the recovery folder
    };
    const Case cases[] = {
        {"a name longer than the system takes", std::string(300, 'n'), "File name too long", true},
        {"a link into a folder that is gone", "gone.txt", "No such file or directory", false},
    };
    for (const Case& c : cases) {
        WorkFolder work;
        // A symbolic link can be made although its target's folder does not exist; the failure
        // comes only when the editor saves through it.
        fs::create_symlink("no such folder/gone.txt", work.path("gone.txt"));
        RunResult r = work.run({c.file}, "text kept\nkey 26\n");
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.file + " was not saved: " + c.reason + "\n"), std::string::npos) << c.name << ": " << r.err;
        size_t at = r.err.find("hzedit: the text is kept in ");
        ASSERT_NE(at, std::string::npos) << c.name << ": " << r.err;
        // 28 is the length of the phrase searched for above, so this takes the path from there to
        // the end of the line.
        fs::path rescue = r.err.substr(at + 28, r.err.find('\n', at) - at - 28);
        if (rescue.is_relative()) rescue = fs::path(work.dir()) / rescue;  // as the editor's folder sees it
        // Both sides are resolved the same way, so a symbolic link in the path of the temporary
        // folder cannot make equal folders look different.
        rescue = fs::weakly_canonical(rescue);
        EXPECT_EQ(rescue.parent_path(), fs::weakly_canonical(c.besideTheFile ? work.dir() : work.recoveryFolder()))
            << c.name;
        EXPECT_EQ(readFile(rescue), "kept") << c.name;
    }
}

TEST(HzeditRun, WithoutADisplayEndsBeforeWritingAnything) {
    WorkFolder work;
    work.write("t.txt", "old");
    // Asks for a real window while taking away what a display could be found by; "<unset>" removes
    // a variable. The script would save if it were ever read, so the unchanged file shows that the
    // run ended earlier.
    RunResult r = work.run({"t.txt"}, "text X\nkey 26\n",
                           {{"HZ_DISPLAY", "window"}, {"DISPLAY", "<unset>"}, {"WAYLAND_DISPLAY", "<unset>"},
                            {"SDL_VIDEODRIVER", "<unset>"}});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("hzedit: "), std::string::npos) << r.err;
    EXPECT_EQ(work.read("t.txt"), "old");
    EXPECT_TRUE(work.otherFiles({"t.txt"}).empty());
}

TEST(HzeditRun, TheScriptsEndEndsTheEditorWithoutWritingTheFile) {
    WorkFolder work;
    work.write("t.txt", "old");
    RunResult r = work.run({"t.txt"}, "text X\n");
    // Status 3 sets this end apart from a normal one (0), a failure (1) and wrong usage (2).
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(work.read("t.txt"), "old");
    // Only the start of the message is fixed, since the name of the recovery file follows it.
    EXPECT_EQ(r.err.rfind("input script ended\nhzedit: unsaved changes kept in ", 0), 0u) << r.err;
}

}  // namespace
