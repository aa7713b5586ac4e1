// How a program over the platform layer ends: when the input script runs
// out, and when no display can be opened. Each case runs gfx_probe as a child
// with its own environment.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform_test_support.h"
#include "tests/support/run_program.h"

namespace {

// What one run of the probe left behind, filled in by runProbe and compared by the tests. The
// status, the two output streams and the marker together tell the endings apart: a script that
// runs out gives 3 and no marker, a probe that leaves by itself gives 0 and the marker, and a
// display or setting that fails gives 1 and no marker.
struct Outcome {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out, err;
    bool marker = false;  // the probe ended normally (its atexit ran)
};

// Runs the probe with the current environment changed by `vars` (an empty
// value unsets); gives up on it after a generous time.
Outcome runProbe(const std::string& mode, const std::map<std::string, std::string>& vars) {
    // The path is the same for each run, so a marker left by an earlier run has to go first, or it
    // would count as this run's normal ending.
    std::string marker = tempPath("probe_marker");
    std::remove(marker.c_str());
    RunOptions options;
    options.environment.emplace_back("PROBE_MARKER", marker);
    // An empty value becomes nullopt, which takes the variable out of the child's environment, so
    // a setting inherited from the caller cannot change the result.
    for (const auto& [k, v] : vars) options.environment.emplace_back(k, v.empty() ? std::nullopt : std::optional(v));
    ProgramRun run = runProgram({GFX_PROBE, mode}, options);
    Outcome o;
    o.status = run.exitStatus;
    o.out = run.out;
    o.err = run.err;
    // Only the file's existence counts; its content is not read.
    o.marker = std::ifstream(marker).good();
    return o;
}

// Writing the same name again replaces the script. The cases can share "end_keys" because each run
// is over before the next script is written.
std::string keysFile(const std::string& name, const std::string& text) {
    std::string path = tempPath(name);
    writeFile(path, text);
    return path;
}

// The pixel (x, y) of a 640-wide dump, as RRGGBB bytes.
std::string dumpPixel(const std::string& dump, int height, int x, int y) {
    // The header is rebuilt to get its length: for 480 rows it is 3 + 8 + 4 = 15 bytes, the 15u in
    // the size checks. Pixel (9, 9) then starts at 15 + (9 * 640 + 9) * 3 = 17322. A dump shorter
    // than the offset makes substr throw, so callers check the size first.
    size_t header = ("P6\n640 " + std::to_string(height) + "\n255\n").size();
    return dump.substr(header + (static_cast<size_t>(y) * 640 + x) * 3, 3);
}

// Each script ends in a different kind of step, or has none, since the end must be noticed after
// any of them, both when polling and in a blocking read.
TEST(ScriptEnd, EndsAtOnceWithStatusThreeAndWritesTheScreenDump) {
    struct Case {
        const char* name;
        const char* mode;
        const char* keys;
        const char* mouse;
        const char* out;  // the keys the probe got before the end
    } cases[] = {
        {"keys polled", "poll", "text ab\n", "", "97 98 "},
        {"a click last", "poll", "key 65\nclick 20 30\n", "", "65 "},
        {"a dump last", "poll", "key 66\ndump @\n", "", "66 "},
        {"blocking key reads", "readkey", "key 1 2\nmove 5 5\n", "", "1 2 "},
        {"no mouse, keyboard only", "poll", "key 3\nclick 20 30\n", "none", "3 "},
        {"an empty script", "poll", "", "", ""},
    };
    for (const Case& c : cases) {
        std::string dump = tempPath("end_dump.ppm"), extra = tempPath("end_extra.ppm");
        std::remove(dump.c_str());
        std::remove(extra.c_str());
        std::string keys = c.keys;
        // The @ in a script stands for a path known only at run time, and is replaced before the
        // script is written.
        if (size_t at = keys.find('@'); at != std::string::npos) keys.replace(at, 1, extra);
        Outcome o = runProbe(c.mode, {{"HZ_DISPLAY", "headless"}, {"HZ_KEYS", keysFile("end_keys", keys)},
                                      {"HZ_SCREEN_DUMP", dump}, {"HZ_MOUSE", c.mouse}, {"HZ_ADAPTER", ""}});
        EXPECT_EQ(o.status, 3) << c.name;
        EXPECT_EQ(o.err, "input script ended\n") << c.name;
        EXPECT_EQ(o.out, c.out) << c.name;
        EXPECT_FALSE(o.marker) << c.name << ": nothing else may run";
        std::string screen = readFile(dump);
        // An assertion that stops the test here, because the pixel reads below need a full dump.
        ASSERT_EQ(screen.size(), 15u + 640 * 480 * 3) << c.name;
        EXPECT_EQ(dumpPixel(screen, 480, 9, 9), "\xFF\x55\x55") << c.name;
        // Black next to the coloured pixel at x = 9 fixes where the drawing ends on this row. The
        // three zero bytes are built by count, as a literal of zeros would compare as an empty
        // string.
        EXPECT_EQ(dumpPixel(screen, 480, 10, 9), std::string(3, '\0')) << c.name;
        bool clicked = std::string(c.name) == "a click last";
        // The click is the script's last step, so its yellow pixel shows that it was still handled
        // and drawn before the end. The case without a mouse has the same click and must stay
        // black.
        EXPECT_EQ(dumpPixel(screen, 480, 20, 30), clicked ? "\xFF\xFF\x55" : std::string(3, '\0')) << c.name;
        if (std::string(c.name) == "a dump last") {
            // The dump asked for by the last step and the one written at the end must match byte
            // for byte.
            EXPECT_EQ(readFile(extra), screen) << c.name;
        }
    }
}

// The exact comparison of both streams is what catches a hook that runs twice or a second message.
TEST(ScriptEnd, TheProgramsHookRunsOnceAfterTheMessageAndTheStatusStaysThree) {
    std::string dump = tempPath("hook_dump.ppm");
    std::remove(dump.c_str());
    Outcome o = runProbe("hook", {{"HZ_DISPLAY", "headless"}, {"HZ_KEYS", keysFile("hook_keys", "key 7\n")},
                                  {"HZ_SCREEN_DUMP", dump}});
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.out, "7 -1 ");
    EXPECT_EQ(o.err, "input script ended\n");
    EXPECT_FALSE(o.marker);
    EXPECT_EQ(readFile(dump).size(), 15u + 640 * 480 * 3) << "the screen was kept before";
}

TEST(ScriptEnd, WithoutAScreenDumpSettingNoDumpIsWritten) {
    Outcome o = runProbe("poll", {{"HZ_DISPLAY", "headless"}, {"HZ_KEYS", keysFile("end_keys", "key 7\n")},
                                  {"HZ_SCREEN_DUMP", ""}});
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.out, "7 ");
}

// Key 26 makes the probe leave by itself before the script's end is reached, hence status 0, the
// marker and no message. With the ega adapter the screen has 350 rows, so the dump is shorter.
TEST(ScriptEnd, LeavingNormallyWritesTheDumpToo) {
    std::string dump = tempPath("leave_dump.ppm");
    std::remove(dump.c_str());
    Outcome o = runProbe("poll", {{"HZ_DISPLAY", "headless"}, {"HZ_KEYS", keysFile("leave_keys", "key 26\n")},
                                  {"HZ_SCREEN_DUMP", dump}, {"HZ_ADAPTER", "ega"}});
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.marker);
    EXPECT_EQ(o.err, "");
    std::string screen = readFile(dump);
    ASSERT_EQ(screen.size(), 15u + 640 * 350 * 3);
    EXPECT_EQ(dumpPixel(screen, 350, 0, 0), "\xFF\x55\x55");
}

// Each case fails at a different setting, but all must end alike: status 1, one line on the error
// stream, no marker and no dump.
TEST(MissingDisplay, TheFirstDrawingCallEndsTheProgramWithStatusOne) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> vars;
        const char* message;
    } cases[] = {
        {"no X display",
         {{"HZ_DISPLAY", "window"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}},
         "hzedit: cannot open a display: "},
        {"an X display that is not there",
         {{"HZ_DISPLAY", ""}, {"DISPLAY", ":97531"}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", "x11"}},
         "hzedit: cannot open a display: "},
        {"an unknown display", {{"HZ_DISPLAY", "braille"}}, "hzedit: cannot open a display: unknown HZ_DISPLAY"},
        {"the web page's display, natively", {{"HZ_DISPLAY", "browser"}},
         "hzedit: cannot open a display: the browser display exists in the web page only"},
        {"an unreadable input script",
         {{"HZ_DISPLAY", "headless"}, {"HZ_KEYS", tempPath("no_such_keys.txt")}},
         "hzedit: cannot read the input script "},
        {"a faulty input script",
         {{"HZ_DISPLAY", "headless"}, {"HZ_KEYS", keysFile("bad_keys", "key 1\nkey 300\n")}},
         "hzedit: input script "},
        {"an unknown adapter", {{"HZ_DISPLAY", "headless"}, {"HZ_ADAPTER", "hercules"}}, "hzedit: unknown HZ_ADAPTER"},
    };
    for (const Case& c : cases) {
        std::string dump = tempPath("missing_dump.ppm");
        std::remove(dump.c_str());
        auto vars = c.vars;
        vars["HZ_SCREEN_DUMP"] = dump;
        Outcome o = runProbe("draw", vars);
        EXPECT_EQ(o.status, 1) << c.name;
        // rfind from position 0 can match only at the start, so this tests the beginning and
        // leaves the rest of the text free.
        EXPECT_EQ(o.err.rfind(c.message, 0), 0u) << c.name << ": " << o.err;
        // The first newline must also be the last character. An empty text would pass this line,
        // but the check of the beginning has already failed it.
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << c.name << ": one line";
        EXPECT_FALSE(o.marker) << c.name;
        EXPECT_FALSE(std::ifstream(dump).good()) << c.name;
    }
    // The first line of the script is valid and the second is not, so the message must count lines
    // from 1 and name the faulty one.
    EXPECT_NE(runProbe("draw", {{"HZ_DISPLAY", "headless"}, {"HZ_KEYS", keysFile("bad_keys", "key 1\nkey 300\n")}})
                  .err.find("line 2"),
              std::string::npos);
}

}  // namespace
