// hzedit in its real SDL window on a private X server: keys typed and a
// palette glyph clicked with xdotool, then Ctrl-Z. The file written is
// checked byte for byte, and the window's picture (captured from X, and the
// screen dump written at closegraph) must equal the headless screen after the
// same input given as a script. Hanzi typed through an input method are the
// input method test's: xdotool can type a character the keymap lacks only by
// binding it to a spare key for a moment, which a loaded machine can miss.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace xsession;

constexpr int paletteTop = 44;  // screen y of the glyph strip
constexpr int glyphPlace = 3;   // the strip place clicked: glyph 3 at paletteStart 0, bytes A9 A4

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (findOnPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
        if (findOnPath("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed";
        folder = ::testing::TempDir() + "hz_window_test_" + std::to_string(getpid());
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy_file(fs::path(HZ_BIN_DIR) / "CCLIB.16", fs::path(folder) / "CCLIB.16");
        ASSERT_TRUE(x.start()) << "cannot start Xvfb";
    }
    void TearDown() override {
        if (editor > 0) stopProgram(editor);
        if (!folder.empty() && !HasFailure()) fs::remove_all(folder);
    }
    std::string at(const std::string& name) const { return folder + "/" + name; }
    std::string xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {findOnPath("xdotool")};
        argv.insert(argv.end(), args.begin(), args.end());
        int status = 0;
        // xdotool reads the text it types in the locale's encoding; the test's may be plain C.
        std::string out = run(argv, {{"DISPLAY", x.display}, {"LC_ALL", "C.UTF-8"}}, 20000, &status);
        EXPECT_EQ(status, 0) << "xdotool " << args[0];
        return out;
    }
    // The X window's own picture, brought back to screen pixels by `scale`,
    // as a PPM like the screen dump; "" when it cannot be taken.
    std::string captureWindow(const std::string& id, int scale) {
        const std::string import = findOnPath("import"), convert = findOnPath("convert");
        if (import.empty() || convert.empty()) return "";
        int st = 0;
        run({import, "-window", id, at("window.png")}, {{"DISPLAY", x.display}}, 20000, &st);
        if (st != 0) return "";
        std::string percent = std::to_string(100 / scale) + "%";
        run({convert, at("window.png"), "-sample", percent, at("window_x.ppm")}, {}, 20000, &st);
        return st == 0 ? readAll(at("window_x.ppm")) : "";
    }
    // Takes pictures until `done` holds for one; returns the last one.
    template <typename Check>
    std::string captureUntil(const std::string& id, int scale, Check done) {
        std::string shot;
        for (int tries = 0; tries < 200; ++tries, ::usleep(50000)) {
            shot = captureWindow(id, scale);
            if (done(shot)) break;
        }
        return shot;
    }
    bool canCapture() const { return !findOnPath("import").empty() && !findOnPath("convert").empty(); }
    // What every program started here gets besides its own settings: no
    // session bus of the user's, and none started on its behalf (D-Bus
    // would start one for the display, with files in the home folder).
    // Nor does the text it keeps (a test's end stops it with changes) go
    // into the user's state folder.
    std::map<std::string, std::string> quiet() const {
        return {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + at("no-bus")}, {"XDG_STATE_HOME", at("state")}};
    }
    Xvfb x;
    std::string folder;
    pid_t editor = -1;
};

TEST_F(WindowTest, TypingAndAGlyphClickAreSavedAndTheWindowShowsTheHeadlessScreen) {
    const std::string hzedit = std::string(HZ_BIN_DIR) + "/hzedit";
    ASSERT_TRUE(fs::exists(hzedit)) << hzedit;

    // The same input as a script, headless: its screen when the script ends
    // is what the window must show before Ctrl-Z.
    std::ofstream(at("keys.txt")) << "text Hi\nkey 13\nclick " << 16 * glyphPlace + 8 << " " << paletteTop + 8
                                  << "\ntext okz\nkey 8\n";
    // Apart, under the same file name, since the prompt line shows it.
    fs::create_directories(at("headless"));
    fs::copy_file(at("CCLIB.16"), at("headless/CCLIB.16"));
    Spawn headless;
    headless.argv = {hzedit, "note.txt"};
    headless.folder = at("headless");
    headless.err = at("headless.err");
    // The new file is saved as GB2312 bytes, whatever the
    // test's locale would choose.
    headless.env = {{"HZ_DISPLAY", "headless"}, {"HZ_KEYS", at("keys.txt")}, {"HZ_SCREEN_DUMP", at("headless.ppm")},
                    {"HZ_ADAPTER", ""}, {"HZ_MOUSE", ""}, {"HZ_ENCODING", "GB2312"}, {"XDG_STATE_HOME", at("state")}};
    ASSERT_EQ(waitForProgram(spawn(headless), 60000), 3) << readAll(at("headless.err"));
    const std::string expected = readAll(at("headless.ppm"));
    ASSERT_EQ(expected.size(), 15u + 640 * 480 * 3);

    Spawn window;
    window.argv = {hzedit, "note.txt"};
    window.folder = folder;
    window.err = at("window.err");
    // Leaks of the X and GL libraries are not ours to find here.
    window.env = quiet();
    window.env.insert({{"HZ_DISPLAY", "window"}, {"DISPLAY", x.display}, {"HZ_SCREEN_DUMP", at("window.ppm")},
                       {"HZ_ENCODING", "GB2312"},
                       {"HZ_KEYS", ""}, {"HZ_ADAPTER", ""}, {"HZ_MOUSE", ""}, {"WAYLAND_DISPLAY", ""},
                       {"ASAN_OPTIONS", "detect_leaks=0"}});
    editor = spawn(window);
    ASSERT_GT(editor, 0);
    std::string id = findWindow(x.display, editor);
    ASSERT_FALSE(id.empty()) << "no hzedit window appeared; " << readAll(at("window.err"));
    EXPECT_EQ(xdotool({"getwindowname", id}), "note.txt \xE2\x80\x93 hzedit\n") << "the title names the file";

    // The window is scaled by a whole factor: 2 on this 1280 x 1024 server.
    std::string geometry = xdotool({"getwindowgeometry", "--shell", id});
    size_t w = geometry.find("WIDTH=");
    ASSERT_NE(w, std::string::npos);
    int scale = std::stoi(geometry.substr(w + 6)) / 640;
    ASSERT_EQ(scale, 2) << geometry;

    xdotool({"windowfocus", "--sync", id});
    // Input only once the editor has shown its first screen, so that it has
    // taken the focus before the click: SDL drops a click that it takes
    // together with the focus, as the click that gave the window focus.
    if (canCapture()) {
        std::string first = captureUntil(id, scale, [](const std::string& shot) {
            return shot.size() > 15 && shot.find_first_not_of('\0', 15) != std::string::npos;
        });
        ASSERT_NE(first.find_first_not_of('\0', 15), std::string::npos) << "the window stayed black";
    } else {
        ::usleep(3000000);  // no way to look: give it time
    }
    xdotool({"type", "--delay", "20", "Hi"});
    xdotool({"key", "Return"});
    int cx = (16 * glyphPlace + 8) * scale, cy = (paletteTop + 8) * scale;
    xdotool({"mousemove", "--window", id, std::to_string(cx), std::to_string(cy)});
    xdotool({"click", "1"});
    xdotool({"type", "--delay", "20", "okz"});
    xdotool({"key", "BackSpace"});

    // Once the editor has drawn everything (it presents at its next poll),
    // the X window shows the headless screen.
    if (canCapture()) {
        std::string shot = captureUntil(id, scale, [&](const std::string& s) { return s == expected; });
        EXPECT_TRUE(shot == expected) << "the X window does not show the headless screen; see " << at("window.png");
    }

    xdotool({"key", "ctrl+z"});
    int status = waitForProgram(editor, 30000);
    editor = -1;
    EXPECT_EQ(status, 0) << readAll(at("window.err"));
    EXPECT_EQ(readAll(at("note.txt")), "Hi\r\n\xA9\xA4ok");
    EXPECT_TRUE(readAll(at("window.ppm")) == expected) << "the closegraph dump differs from the headless screen";
}

// A private input method: a D-Bus session of its own and IBus with its pinyin
// engine, their home, configuration and runtime folders in the test's folder.
// Everything is ended by its pid when this goes.
struct InputMethod {
    std::map<std::string, std::string> env;  // for the programs that use it
    pid_t bus = -1;                          // the session bus (started by dbus-launch)
    pid_t daemon = -1;                       // ibus-daemon, run in the foreground so its pid is ours
    std::string why;                         // why it could not be started

    bool start(const std::string& folder, const std::string& display) {
        const std::string home = folder + "/home", runtime = folder + "/runtime";
        fs::create_directories(home + "/.config");
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        env = {{"HOME", home},
               {"XDG_CONFIG_HOME", home + "/.config"},
               {"XDG_DATA_HOME", home + "/.local/share"},
               {"XDG_CACHE_HOME", home + "/.cache"},
               {"XDG_RUNTIME_DIR", runtime},
               {"NO_AT_BRIDGE", "1"},  // no accessibility bus beside it
               {"DISPLAY", ""}};
        int status = 0;
        std::string out = run({findOnPath("dbus-launch"), "--sh-syntax"}, env, 20000, &status);
        std::string address = valueIn(out, "DBUS_SESSION_BUS_ADDRESS"), pid = valueIn(out, "DBUS_SESSION_BUS_PID");
        if (status != 0 || address.empty() || pid.empty()) return fail("dbus-launch gave no bus: " + out);
        bus = std::stoi(pid);
        env["DBUS_SESSION_BUS_ADDRESS"] = address;
        env["DISPLAY"] = display;
        Spawn ibus;
        ibus.argv = {findOnPath("ibus-daemon"), "--xim", "--panel=disable", "--emoji-extension=disable"};
        ibus.env = env;
        ibus.folder = folder;
        ibus.err = folder + "/ibus.err";
        daemon = spawn(ibus);
        if (daemon <= 0) return fail("ibus-daemon did not start");
        // The daemon takes a moment to come up; the engine is set once it answers.
        for (long long deadline = nowNs() + 30000000000LL; nowNs() < deadline; ::usleep(200000)) {
            run({findOnPath("ibus"), "engine", "libpinyin"}, env, 10000);
            if (run({findOnPath("ibus"), "engine"}, env, 10000) == "libpinyin\n") return true;
        }
        return fail("the libpinyin engine could not be set; " + readAll(folder + "/ibus.err"));
    }
    ~InputMethod() {
        stopProgram(daemon);  // it ends the engine and its other helpers with it
        if (bus > 0) ::kill(bus, SIGTERM);  // not our child: dbus-launch forked it
    }
    bool fail(const std::string& reason) {
        why = reason;
        return false;
    }
    static std::string valueIn(const std::string& shell, const std::string& name) {
        size_t at = shell.find(name + "=");
        if (at == std::string::npos) return "";
        std::string value = shell.substr(at + name.size() + 1, shell.find(';', at) - at - name.size() - 1);
        if (value.size() >= 2 && value.front() == '\'') value = value.substr(1, value.size() - 2);
        return value;
    }
};

// How many pixels of a captured picture (a PPM) in the rectangle have the colour.
int pixelsOf(const std::string& ppm, uint32_t rgb, int left, int top, int width, int height) {
    std::istringstream in(ppm);
    std::string magic;
    int w = 0, h = 0, max = 0;
    if (!(in >> magic >> w >> h >> max) || magic != "P6") return -1;
    size_t start = static_cast<size_t>(in.tellg()) + 1;
    if (ppm.size() < start + static_cast<size_t>(w) * h * 3) return -1;
    int n = 0;
    for (int y = top; y < std::min(top + height, h); ++y)
        for (int x = left; x < std::min(left + width, w); ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(ppm.data() + start + (static_cast<size_t>(y) * w + x) * 3);
            n += (uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]) == rgb;
        }
    return n;
}

TEST_F(WindowTest, PinyinTypedThroughARealInputMethodIsComposedAtTheCursorAndSavedAsHanzi) {
    for (const char* tool : {"dbus-launch", "ibus-daemon", "ibus", "import", "convert"})
        if (findOnPath(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    if (!fs::exists("/usr/share/ibus/component/libpinyin.xml")) GTEST_SKIP() << "ibus-libpinyin is not installed";
    const std::string hzedit = std::string(HZ_BIN_DIR) + "/hzedit";
    InputMethod im;
    ASSERT_TRUE(im.start(folder, x.display)) << im.why;

    Spawn window;
    window.argv = {hzedit, "ime.txt"};
    window.folder = folder;
    window.err = at("window.err");
    window.env = im.env;
    window.env.insert({{"SDL_IM_MODULE", "ibus"}, {"HZ_ENCODING", "GB2312"}, {"XDG_STATE_HOME", at("state")},
                       {"HZ_DISPLAY", "window"},
                       {"HZ_KEYS", ""}, {"HZ_ADAPTER", ""}, {"HZ_MOUSE", ""}, {"HZ_SCREEN_DUMP", ""},
                       {"WAYLAND_DISPLAY", ""}, {"ASAN_OPTIONS", "detect_leaks=0"}});
    editor = spawn(window);
    ASSERT_GT(editor, 0);
    std::string id = findWindow(x.display, editor);
    ASSERT_FALSE(id.empty()) << "no hzedit window appeared; " << readAll(at("window.err"));
    xdotool({"windowfocus", "--sync", id});
    // The cursor's cell, column 1 of text row 0, in the window at 2 x; and
    // the colours of the composed text's band and of the text.
    constexpr int cellLeft = 0, cellTop = 208, cellWidth = 64, cellHeight = 36;
    constexpr uint32_t composing = 0x303078, green = 0x00AA00;
    captureUntil(id, 1, [&](const std::string& shot) { return pixelsOf(shot, 0x0000AA, 0, 0, 1280, 960) > 0; });

    xdotool({"key", "--delay", "50", "n", "i", "h", "a", "o"});
    std::string shot = captureUntil(id, 1, [&](const std::string& s) {
        return pixelsOf(s, composing, cellLeft, cellTop, cellWidth, cellHeight) > 0;
    });
    EXPECT_GT(pixelsOf(shot, composing, cellLeft, cellTop, cellWidth, cellHeight), 100)
        << "no composed text at the cursor; see " << at("window.png");
    EXPECT_EQ(pixelsOf(shot, green, cellLeft, cellTop, cellWidth, cellHeight), 0) << "nothing is text yet";

    xdotool({"key", "space"});  // takes the first candidate
    shot = captureUntil(id, 1, [&](const std::string& s) {
        return pixelsOf(s, composing, 0, 0, 1280, 960) == 0 && pixelsOf(s, green, cellLeft, cellTop, cellWidth, cellHeight) > 0;
    });
    EXPECT_EQ(pixelsOf(shot, composing, 0, 0, 1280, 960), 0) << "the composed text is gone once taken";
    xdotool({"key", "ctrl+z"});
    int status = waitForProgram(editor, 30000);
    editor = -1;
    EXPECT_EQ(status, 0) << readAll(at("window.err"));
    EXPECT_EQ(readAll(at("ime.txt")), "\xC4\xE3\xBA\xC3");  // ni hao
}

// D-Bus processes (a daemon and its launcher) that run for the X display
// `display`: started by a program of it, so its DISPLAY is theirs.
int busProcessesOf(const std::string& display) {
    int found = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string comm = readAll(entry.path() / "comm");
        if (comm != "dbus-daemon\n" && comm != "dbus-launch\n") continue;
        const std::string environ = readAll(entry.path() / "environ");
        found += environ.find(std::string("DISPLAY=") + display + '\0') != std::string::npos;
    }
    return found;
}

// As the desktop menu starts it: no FILE, no terminal, no session bus (as
// over ssh -X or in CI). The window opens on an untitled text; Save asks for
// the name on the prompt line, refuses one that exists, and writes the new
// file. The title reaches the window manager in UTF-8, and no D-Bus process
// is left when the editor has ended.
TEST_F(WindowTest, FromTheMenuAnUntitledTextIsSavedUnderTheNameGiven) {
    if (findOnPath("xprop").empty()) GTEST_SKIP() << "xprop is not installed";
    const std::string hzedit = std::string(HZ_BIN_DIR) + "/hzedit";
    std::ofstream(at("taken.txt")) << "old";
    fs::create_directories(at("runtime"));
    ASSERT_EQ(busProcessesOf(x.display), 0);

    Spawn window;
    window.argv = {hzedit};
    window.folder = folder;
    window.err = at("window.err");
    window.env = {{"HZ_DISPLAY", "window"}, {"DISPLAY", x.display}, {"DBUS_SESSION_BUS_ADDRESS", ""},
                  {"XDG_RUNTIME_DIR", at("runtime")}, {"XDG_STATE_HOME", at("state")}, {"LC_ALL", "C.UTF-8"},
                  {"HZ_KEYS", ""}, {"HZ_ENCODING", ""}, {"HZ_ADAPTER", ""}, {"HZ_MOUSE", ""}, {"HZ_SCREEN_DUMP", ""},
                  {"WAYLAND_DISPLAY", ""}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    editor = spawn(window);
    ASSERT_GT(editor, 0);
    std::string id = findWindow(x.display, editor);
    ASSERT_FALSE(id.empty()) << "no hzedit window appeared; " << readAll(at("window.err"));
    int status = 0;
    std::string names = run({findOnPath("xprop"), "-id", id, "_NET_WM_NAME"}, {{"DISPLAY", x.display}, {"LC_ALL", "C.UTF-8"}},
                            20000, &status);
    EXPECT_EQ(names, "_NET_WM_NAME(UTF8_STRING) = \"untitled (UTF-8) \xE2\x80\x93 hzedit\"\n");

    xdotool({"windowfocus", "--sync", id});
    if (canCapture()) {
        std::string first = captureUntil(id, 2, [](const std::string& shot) {
            return shot.size() > 15 && shot.find_first_not_of('\0', 15) != std::string::npos;
        });
        ASSERT_NE(first.find_first_not_of('\0', 15), std::string::npos) << "the window stayed black";
    } else {
        ::usleep(3000000);  // no way to look: give it time
    }
    xdotool({"type", "--delay", "20", "Hi"});
    xdotool({"key", "Return"});
    xdotool({"type", "--delay", "20", "ok"});
    xdotool({"key", "ctrl+z"});
    xdotool({"type", "--delay", "20", "taken.txt"});
    xdotool({"key", "Return"});
    for (int i = 0; i < 9; ++i) xdotool({"key", "BackSpace"});
    xdotool({"type", "--delay", "20", "new.txt"});
    xdotool({"key", "Return"});
    status = waitForProgram(editor, 30000);
    editor = -1;
    EXPECT_EQ(status, 0) << readAll(at("window.err"));
    EXPECT_EQ(readAll(at("new.txt")), "Hi\nok") << "a new text is saved as the locale writes text";
    EXPECT_EQ(readAll(at("taken.txt")), "old") << "a name that exists is refused";
    EXPECT_EQ(busProcessesOf(x.display), 0) << "a D-Bus process outlived the editor";
}

// Opened from the file manager, a file the editor refuses is said in a
// message box, which stays until the user closes it; standard error still
// has the line.
TEST_F(WindowTest, ARefusalWithoutATerminalIsShownInAMessageBox) {
    if (findOnPath("xwininfo").empty()) GTEST_SKIP() << "xwininfo is not installed";
    const std::string hzedit = std::string(HZ_BIN_DIR) + "/hzedit";
    fs::create_directories(at("a folder"));
    Spawn window;
    window.argv = {hzedit, "a folder"};
    window.folder = folder;
    window.err = at("window.err");
    window.env = quiet();
    window.env.insert({{"HZ_DISPLAY", "window"}, {"DISPLAY", x.display}, {"HZ_KEYS", ""}, {"WAYLAND_DISPLAY", ""},
                       {"ASAN_OPTIONS", "detect_leaks=0"}});
    editor = spawn(window);
    ASSERT_GT(editor, 0);
    // The box is the one window the editor makes, titled "hzedit"
    // (xdotool's search does not read its title's encoding).
    std::string box;
    for (long long deadline = nowNs() + 30000000000LL; box.empty() && nowNs() < deadline; ::usleep(100000)) {
        std::istringstream windows(run({findOnPath("xwininfo"), "-root", "-children"}, {{"DISPLAY", x.display}}));
        for (std::string line; std::getline(windows, line);)
            if (size_t at = line.find(" \"hzedit\": "); at != std::string::npos) box = line.substr(0, at);
    }
    box.erase(0, box.find_first_not_of(' '));
    ASSERT_FALSE(box.empty()) << "no message box; " << readAll(at("window.err"));
    siginfo_t ended{};
    ASSERT_NE(::waitid(P_PID, static_cast<id_t>(editor), &ended, WEXITED | WNOHANG | WNOWAIT), -1);
    EXPECT_EQ(ended.si_pid, 0) << "the editor waits for the box to be closed";
    xdotool({"windowfocus", "--sync", box});
    xdotool({"key", "Return"});
    int status = waitForProgram(editor, 30000);
    editor = -1;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(readAll(at("window.err")), "hzedit: a folder: Not a regular file\n");
}

}  // namespace
