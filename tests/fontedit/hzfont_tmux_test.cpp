// hzfont in a real terminal: a tmux pane of 80 x 25 on a private server,
// driven with send-keys and read back with capture-pane. It checks what only
// a terminal shows: the grid in UTF-8, keys read raw, a mouse click arriving
// as an SGR report, reporting on exactly while a glyph waits for input, and
// the terminal handed back in its normal mode.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.h"

namespace {

const std::string hzfont = std::string(HZ_BIN_DIR) + "/hzfont";

class TmuxPane {
public:
    explicit TmuxPane(std::string tmux)
        : tmux_(std::move(tmux)), socket_("hzfont-test-" + std::to_string(::getpid()) + "-" + std::to_string(++panes)) {}
    ~TmuxPane() {
        if (started_) run({"kill-server"});
    }

    bool start() {
        started_ = run({"-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "/bin/sh"}).exitStatus == 0;
        return started_;
    }
    ProgramRun run(std::vector<std::string> args) {
        args.insert(args.begin(), {tmux_, "-L", socket_});
        RunOptions options;
        options.input = "";
        options.timeoutMs = 20000;
        return runProgram(args, options);
    }
    void type(const std::string& text) { run({"send-keys", "-l", text}); }
    void press(const std::string& key) { run({"send-keys", key}); }
    std::string screen() { return run({"capture-pane", "-p"}).out; }
    std::vector<std::string> lines() {
        std::vector<std::string> result;
        std::istringstream in(screen());
        for (std::string line; std::getline(in, line);) result.push_back(line);
        return result;
    }
    std::string format(const std::string& f) {
        std::string out = run({"display-message", "-p", f}).out;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    // Waits until the pane shows `text` (or, with `present` false, no longer
    // shows it). The limit only guards against a hang.
    bool waitFor(const std::string& text, bool present = true) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if ((screen().find(text) != std::string::npos) == present) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Waits until the tmux format `f` gives `value`; returns what it gave last.
    std::string waitForFormat(const std::string& f, const std::string& value) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::string got = format(f);
        while (got != value && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            got = format(f);
        }
        return got;
    }

private:
    static inline int panes = 0;  // servers started by this process, for unique sockets
    std::string tmux_, socket_;
    bool started_ = false;
};

std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

// The pane's terminal in its normal mode, with no mouse reporting left on:
// `stty -a` run in the pane after hzfont has ended.
void expectTerminalGivenBack(TmuxPane& pane, const std::string& dir) {
    std::string stty = dir + "/stty.txt";
    // The shell works the marker out, so the typed line itself never matches.
    pane.type("stty -a > " + shellQuoted(stty) + "; echo stty-done-$((40 + 2))");
    pane.press("Enter");
    ASSERT_TRUE(pane.waitFor("stty-done-42")) << pane.screen();
    std::ifstream settingsFile(stty);
    std::stringstream settings;
    settings << settingsFile.rdbuf();
    std::string s = " " + settings.str();
    for (auto& ch : s)
        if (ch == '\n') ch = ' ';
    EXPECT_NE(s.find(" icanon "), std::string::npos) << s;
    EXPECT_NE(s.find(" echo "), std::string::npos) << s;
    EXPECT_NE(s.find(" icrnl "), std::string::npos) << s;
    EXPECT_NE(s.find(" isig "), std::string::npos) << s;
    EXPECT_EQ(pane.format("#{mouse_any_flag},#{mouse_sgr_flag}"), "0,0") << "mouse reporting left on";
    ::unlink(stty.c_str());
    pane.type("printf '\\033[H\\033[2J'");  // a clean screen for whatever comes next
    pane.press("Enter");
    ASSERT_TRUE(pane.waitFor("stty-done", false)) << pane.screen();
}

// hzfont started from the pane's shell, under a small sh that reports how it
// ended. That sh traps SIGINT (which its children do not inherit), so that
// Ctrl-C ends hzfont alone and the status still gets printed.
void startHzfont(TmuxPane& pane, const std::string& font, bool mouse = true) {
    std::string machine = mouse ? "env -u HZ_MOUSE" : "env HZ_MOUSE=none";
    pane.type("sh -c 'trap : INT; " + machine + " LANG=C.UTF-8 LC_ALL=C.UTF-8 \"" + hzfont + "\" \"" + font +
              "\"; echo hzfont-status=$?'");
    pane.press("Enter");
}

// The pid of the one child of process `parent`, -1 when there is none.
pid_t childOf(pid_t parent) {
    pid_t found = -1;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return -1;
    while (dirent* entry = ::readdir(proc)) {
        pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        std::ifstream statFile("/proc/" + std::string(entry->d_name) + "/stat");
        std::string stat;
        std::getline(statFile, stat);
        // pid (comm) state ppid ...: comm may hold blanks, so read after ')'.
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        long ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent) found = pid;
    }
    ::closedir(proc);
    return found;
}

class TmuxTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmux = findOnPath("tmux");
        if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
        dir = ::testing::TempDir() + "hzfont_tmux.XXXXXX";
        ASSERT_NE(::mkdtemp(dir.data()), nullptr);
        font = dir + "/font.16";
    }
    void TearDown() override {
        if (dir.empty()) return;
        ::unlink(font.c_str());
        ::rmdir(dir.c_str());
    }
    void writeFont(const std::string& bytes) {
        std::ofstream f(font, std::ios::binary);
        f << bytes;
    }

    std::string tmux, dir, font;
};

TEST_F(TmuxTest, SignalsGiveTheTerminalBack) {
    writeFont(std::string(64, '\0'));
    TmuxPane pane(tmux);
    ASSERT_TRUE(pane.start()) << "tmux could not start a session";
    pid_t shell = static_cast<pid_t>(std::atoi(pane.format("#{pane_pid}").c_str()));
    ASSERT_GT(shell, 0);

    struct Case {
        const char* name;
        int signal;      // sent to hzfont; 0: Ctrl-C typed in the pane
        int status;      // what the shell then reports
    } cases[] = {{"Ctrl-C", 0, 128 + SIGINT}, {"SIGTERM", SIGTERM, 128 + SIGTERM}, {"SIGHUP", SIGHUP, 128 + SIGHUP}};
    for (const auto& c : cases) {
        startHzfont(pane, font);
        ASSERT_TRUE(pane.waitFor("Character to editing")) << c.name << "\n" << pane.screen();
        pane.type("1");
        pane.press("Enter");
        ASSERT_TRUE(pane.waitFor("Editing character 1")) << c.name << "\n" << pane.screen();
        ASSERT_EQ(pane.waitForFormat("#{mouse_any_flag}", "1"), "1") << c.name;
        if (c.signal == 0) {
            pane.press("C-c");
        } else {
            pid_t editor = childOf(childOf(shell));  // the pane's shell, the reporting sh, hzfont
            ASSERT_GT(editor, 0) << c.name;
            ASSERT_EQ(::kill(editor, c.signal), 0) << c.name;
        }
        std::string status = "hzfont-status=" + std::to_string(c.status);
        ASSERT_TRUE(pane.waitFor(status)) << c.name << "\n" << pane.screen();
        expectTerminalGivenBack(pane, dir);
        if (HasFatalFailure()) return;
    }
    std::ifstream fontFile(font, std::ios::binary);
    std::stringstream bytes;
    bytes << fontFile.rdbuf();
    EXPECT_EQ(bytes.str(), std::string(64, '\0')) << "an interrupted glyph is not written";
}

TEST_F(TmuxTest, EditsWithTheMouseAndGivesTheTerminalBack) {
    std::string glyphs(64, '\0');
    glyphs[0] = '\xF0';   // glyph 1: the left four pixels of row 0
    glyphs[33] = '\x01';  // glyph 2: row 0, column 15
    writeFont(glyphs);

    TmuxPane pane(tmux);
    ASSERT_TRUE(pane.start()) << "tmux could not start a session";
    startHzfont(pane, font);
    ASSERT_TRUE(pane.waitFor("Character to editing (1-3, 0=exit):")) << pane.screen();
    EXPECT_EQ(pane.lines().at(0), "There are 2 characters in the character file");
    EXPECT_EQ(pane.format("#{mouse_any_flag}"), "0") << "no mouse reports at the prompt";

    pane.type("1");
    pane.press("Enter");
    ASSERT_TRUE(pane.waitFor("Editing character 1")) << pane.screen();
    auto lines = pane.lines();
    ASSERT_GE(lines.size(), 20u);
    EXPECT_EQ(lines[0], "▓▓▓▓............");
    EXPECT_EQ(lines[1], "................");
    EXPECT_EQ(lines[17], "Editing character 1");
    EXPECT_EQ(pane.waitForFormat("#{cursor_x},#{cursor_y}", "0,0"), "0,0");
    // Button-event tracking: the terminal also reports where the pointer goes
    // while a button is held, as a mouse driver would show it.
    EXPECT_EQ(pane.waitForFormat("#{mouse_any_flag},#{mouse_sgr_flag},#{mouse_button_flag}", "1,1,1"), "1,1,1")
        << "reports on while the glyph waits";

    // Clicks outside the grid (column 17, line 17) and with the middle
    // button alone do nothing; the file check at the end shows it.
    for (const char* report : {"<0;17;1", "<0;1;17", "<0;40;20", "<1;6;3"}) {
        pane.type(std::string("\033[") + report + "M");
        pane.type(std::string("\033[") + report + "m");
    }
    // A click at column 3, line 2 is the cell in column 2 of row 1.
    pane.type("\033[<0;3;2M");
    pane.type("\033[<0;3;2m");
    ASSERT_TRUE(pane.waitFor("..▓.............")) << pane.screen();
    EXPECT_EQ(pane.waitForFormat("#{cursor_x},#{cursor_y}", "2,1"), "2,1") << "the cell cursor moved to the click";

    // Keys arrive raw: an arrow as its escape sequence, space without Return.
    pane.press("Right");
    pane.press("Space");
    ASSERT_TRUE(pane.waitFor("..▓▓............")) << pane.screen();

    // The right button acts as the left one.
    pane.type("\033[<2;5;3M");
    pane.type("\033[<2;5;3m");
    ASSERT_TRUE(pane.waitFor("....▓...........")) << pane.screen();

    // Pressed at column 7, line 2, dragged and let go at column 9, line 3:
    // the click counts where the button was last seen down.
    pane.type("\033[<0;7;2M");
    pane.type("\033[<32;8;3M");
    pane.type("\033[<32;9;3M");
    pane.type("\033[<0;9;3m");
    ASSERT_TRUE(pane.waitFor("....▓...▓.......")) << pane.screen();
    EXPECT_EQ(pane.lines().at(1), "..▓▓............") << "the cell where the button went down stays";

    // The bottom-right cell is the last inside the grid.
    pane.type("\033[<0;16;16M");
    pane.type("\033[<0;16;16m");
    ASSERT_TRUE(pane.waitFor("...............▓")) << pane.screen();

    pane.press("Enter");
    ASSERT_TRUE(pane.waitFor("Editing character 1", false)) << pane.screen();
    ASSERT_TRUE(pane.waitFor("Character to editing (1-3, 0=exit):")) << pane.screen();
    EXPECT_EQ(pane.format("#{mouse_any_flag}"), "0") << "no reports once the glyph is closed";

    // A lone Esc leaves a glyph unchanged.
    pane.type("2");
    pane.press("Enter");
    ASSERT_TRUE(pane.waitFor("Editing character 2")) << pane.screen();
    pane.press("Space");
    // The kept cell cursor at work: rows 14 and 15, the bottom-right cell set.
    ASSERT_TRUE(pane.waitFor("................\n...............▓")) << pane.screen();
    pane.press("Escape");
    ASSERT_TRUE(pane.waitFor("Editing character 2", false)) << pane.screen();

    pane.type("0");
    pane.press("Enter");
    ASSERT_TRUE(pane.waitFor("hzfont-status=0")) << pane.screen();

    expectTerminalGivenBack(pane, dir);

    std::ifstream fontFile(font, std::ios::binary);
    std::stringstream bytes;
    bytes << fontFile.rdbuf();
    std::string expected = glyphs;
    expected[2] = '\x30';  // row 1, columns 2 and 3
    expected[4] = '\x08';  // row 2, column 4
    expected[5] = '\x80';  // row 2, column 8
    expected[31] = '\x01'; // row 15, column 15
    EXPECT_EQ(bytes.str(), expected);
}

TEST_F(TmuxTest, WithoutAMouseNoReportsAreAskedFor) {
    writeFont(std::string(32, '\0'));
    TmuxPane pane(tmux);
    ASSERT_TRUE(pane.start()) << "tmux could not start a session";
    startHzfont(pane, font, false);
    ASSERT_TRUE(pane.waitFor("Character to editing (1-2, 0=exit):")) << pane.screen();
    pane.type("1");
    pane.press("Enter");
    ASSERT_TRUE(pane.waitFor("Editing character 1")) << pane.screen();
    // Once the space shows, the editor has been back waiting for input.
    pane.press("Space");
    ASSERT_TRUE(pane.waitFor("▓...............")) << pane.screen();
    EXPECT_EQ(pane.format("#{mouse_any_flag}"), "0") << "HZ_MOUSE=none asks for no reports";
    // A report the terminal sends all the same is no key and no click.
    pane.type("\033[<0;3;2M");
    pane.type("\033[<0;3;2m");
    pane.press("Down");
    pane.press("Space");
    ASSERT_TRUE(pane.waitFor("▓...............\n▓...............")) << pane.screen();
    pane.press("Enter");
    pane.type("0");
    pane.press("Enter");
    ASSERT_TRUE(pane.waitFor("hzfont-status=0")) << pane.screen();

    std::ifstream fontFile(font, std::ios::binary);
    std::stringstream bytes;
    bytes << fontFile.rdbuf();
    std::string expected(32, '\0');
    expected[0] = '\x80';
    expected[2] = '\x80';
    EXPECT_EQ(bytes.str(), expected);
}

}  // namespace
