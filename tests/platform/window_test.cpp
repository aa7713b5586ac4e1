// hzedit in its real SDL window on a private X server: keys typed and a
// palette glyph clicked with xdotool, then Ctrl-Z. The file written is
// checked byte for byte, and the window's picture (captured from X, and the
// screen dump written at closegraph) must equal the headless screen after the
// same input given as a script. Hanzi typed through an input method are the
// input method test's: xdotool can type a character the keymap lacks only by
// binding it to a spare key for a moment, which a loaded machine can miss.
#include <gtest/gtest.h>

#include <filesystem>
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
    headless.env = {{"HZ_DISPLAY", "headless"}, {"HZ_KEYS", at("keys.txt")}, {"HZ_SCREEN_DUMP", at("headless.ppm")},
                    {"HZ_ADAPTER", ""}, {"HZ_MOUSE", ""}};
    ASSERT_EQ(waitForProgram(spawn(headless), 60000), 3) << readAll(at("headless.err"));
    const std::string expected = readAll(at("headless.ppm"));
    ASSERT_EQ(expected.size(), 15u + 640 * 480 * 3);

    Spawn window;
    window.argv = {hzedit, "note.txt"};
    window.folder = folder;
    window.err = at("window.err");
    // Leaks of the X and GL libraries are not ours to find here.
    window.env = {{"HZ_DISPLAY", "window"}, {"DISPLAY", x.display}, {"HZ_SCREEN_DUMP", at("window.ppm")},
                  {"HZ_KEYS", ""}, {"HZ_ADAPTER", ""}, {"HZ_MOUSE", ""}, {"WAYLAND_DISPLAY", ""},
                  {"ASAN_OPTIONS", "detect_leaks=0"}};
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

}  // namespace
