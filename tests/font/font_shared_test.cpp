// The font file shared with other programs, as users meet it: a font that
// another program cuts short while the editor or a batch printer runs, and a
// font name that leads to something other than an ordinary file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/write_all.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

const std::string builtFont = HZ_BIN_DIR "/CCLIB.16";

// A fresh folder holding a copy of the built font as CCLIB.16, which the
// test may cut: the build's own font is never touched.
class SharedFont : public ::testing::Test {
protected:
    ScratchFolder scratch{"hzfont_shared"};
    fs::path dir = scratch.dir();
    fs::path font = dir / "CCLIB.16";

    void SetUp() override { fs::copy_file(builtFont, font); }

    // Opens the FIFO for writing once the program has opened it for reading,
    // giving up after a few seconds (a program that died before it); -1 then.
    static int openWhenRead(const fs::path& fifo) {
        for (int tries = 0; tries < 1000; ++tries) {
            int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                return fd;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    static bool writeAll(int fd, const std::string& bytes) { return ::writeAll(fd, bytes.data(), bytes.size()); }

    static bool waitUntilExists(const fs::path& path) {
        for (int tries = 0; tries < 1000 && !fs::exists(path); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fs::exists(path);
    }

    RunOptions options() const {
        RunOptions o;
        o.folder = dir.string();
        o.exactEnvironment = true;
        o.environment = {{"PATH", "/usr/bin:/bin"},
                         {"HOME", dir.string()},
                         {"XDG_STATE_HOME", (dir / "state").string()},
                         {"HZ_PRINTER", (dir / "printer").string()},
                         {"HZ_ENCODING", "GB2312"}};
        return o;
    }
};

// Lines of hanzi from all over the font, with some ASCII between them.
std::string longText() {
    std::string text;
    for (int line = 0; line < 2000; ++line) {
        for (int i = 0; i < 30; ++i) {
            int glyph = 658 + (line * 131 + i * 97) % 6768;
            text += static_cast<char>(0xB0 + glyph / 94 - 7);
            text += static_cast<char>(0xA1 + glyph % 94);
        }
        text += "line\r\n";
    }
    return text;
}

TEST_F(SharedFont, APrinterReadingALongTextSurvivesTheFontBeingCutShort) {
    const std::string text = longText();
    const std::string firstHalf = text.substr(0, text.size() / 2), secondHalf = text.substr(text.size() / 2);
    writeFile(dir / "whole.txt", text);
    const fs::path fifo = dir / "in.fifo";
    for (const char* printer : {"hzepson", "hzpcl", "hztext"}) {
        const std::string program = std::string(HZ_BIN_DIR "/") + printer;
        fs::copy_file(builtFont, font, fs::copy_options::overwrite_existing);
        ProgramRun whole = runProgram({program, "-oexpected", "whole.txt"}, options());
        ASSERT_EQ(whole.exitStatus, 0) << printer << ": " << whole.err;

        // The printer opens the input (waiting for this test to write into
        // it), then the font, then the output: once the output is there, the
        // font has been read, and the test cuts it between the two halves.
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
        pid_t pid = startProgram({program, "-ooutput", "in.fifo"}, options(), "/dev/null", (dir / "err").string());
        ASSERT_GT(pid, 0) << printer;
        int in = openWhenRead(fifo);
        ASSERT_GE(in, 0) << printer << " never opened its input";
        EXPECT_TRUE(writeAll(in, firstHalf)) << printer;
        EXPECT_TRUE(waitUntilExists(dir / "output")) << printer;
        ASSERT_EQ(::truncate(font.c_str(), 100), 0);
        EXPECT_TRUE(writeAll(in, secondHalf)) << printer;
        ::close(in);

        EXPECT_EQ(waitForProgram(pid, 60000), 0) << printer << ": " << readFile(dir / "err");
        EXPECT_EQ(readFile(dir / "output") == readFile(dir / "expected"), true)
            << printer << ": the print is the font's as it was at the start";
        fs::remove(fifo);
        fs::remove(dir / "output");
    }
}

TEST_F(SharedFont, TheEditorWaitingForAKeySurvivesTheFontBeingCutShort) {
    // The editor opens the font, then reads its input script whole when the
    // display opens: with the script a FIFO, it waits there until the test,
    // having cut the font, writes the keys. They draw the glyph strip and a
    // hanzi from the cut font, page the strip, and save.
    const fs::path keys = dir / "keys.fifo";
    ASSERT_EQ(::mkfifo(keys.c_str(), 0600), 0) << std::strerror(errno);
    RunOptions o = options();
    o.environment.insert(o.environment.end(), {{"HZ_DISPLAY", "headless"}, {"HZ_KEYS", "keys.fifo"}});
    pid_t pid = startProgram({HZ_BIN_DIR "/hzedit", "a.txt"}, o, (dir / "out").string(), (dir / "err").string());
    ASSERT_GT(pid, 0);
    int script = openWhenRead(keys);
    ASSERT_GE(script, 0) << "hzedit never opened its input script";
    ASSERT_EQ(::truncate(font.c_str(), 100), 0);
    EXPECT_TRUE(writeAll(script, "text Hi\nkey 176 161\nkey 6\nkey 6\nkey 26\n"));
    ::close(script);

    EXPECT_EQ(waitForProgram(pid, 60000), 0) << readFile(dir / "err");
    EXPECT_EQ(readFile(dir / "a.txt"), "Hi\xb0\xa1");
}

TEST_F(SharedFont, AFontThatIsNoOrdinaryFileIsRefusedAsAMissingOne) {
    // hzedit finds CCLIB.16 in its folder; the printers take -f. Neither
    // waits on a FIFO, and no output is made.
    const struct {
        const char* name;
        void (*make)(const fs::path& path);
        const char* printerReport;  // after the font's name
    } cases[] = {
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, ": Is a directory\n"},
        {"a FIFO", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }, ": No such file or directory\n"},
        {"a device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }, ": No such file or directory\n"},
    };
    writeFile(dir / "a.txt", "keep\r\n");
    for (const auto& c : cases) {
        fs::remove(font);
        c.make(font);
        RunOptions o = options();
        o.environment.insert(o.environment.end(), {{"HZ_DISPLAY", "headless"}, {"HZ_KEYS", "keys.txt"}});
        writeFile(dir / "keys.txt", "text X\nkey 26\n");
        ProgramRun editor = runProgram({HZ_BIN_DIR "/hzedit", "a.txt"}, o);
        EXPECT_TRUE(editor.finished) << c.name;
        EXPECT_EQ(editor.exitStatus, 1) << c.name;
        EXPECT_EQ(editor.out, "CCLIB.16 missing\r\n") << c.name;
        EXPECT_EQ(readFile(dir / "a.txt"), "keep\r\n") << c.name;

        for (const char* printer : {"hzepson", "hztext"}) {
            ProgramRun run =
                runProgram({std::string(HZ_BIN_DIR "/") + printer, "-fCCLIB.16", "-oout", "a.txt"}, options());
            EXPECT_TRUE(run.finished) << c.name << " " << printer;
            EXPECT_EQ(run.exitStatus, 1) << c.name << " " << printer;
            EXPECT_EQ(run.err, std::string("CCLIB.16") + c.printerReport) << c.name << " " << printer;
            EXPECT_FALSE(fs::exists(dir / "out")) << c.name << " " << printer;
        }
        fs::remove_all(font);
    }
}

}  // namespace
