// Speed figures of the window display on private Xvfb servers; it prints and
// judges nothing. (1) Key-to-present time at the scales of three desktops
// (1 x, 1.5 x, 2 x), for a character typed at the end of the text and for a
// full text-area redraw (a page down). (2) hzedit's processor time while it
// waits for a key, over 60 s.
//   platform_bench_window [path/to/hzedit]
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "tests/platform/x_session.h"

namespace {

using namespace xsession;
namespace fs = std::filesystem;

constexpr int idleSeconds = 60;
constexpr int latencyKeys = 40;

struct Desktop {
    const char* scale;     // the scale the window opens at on it
    const char* geometry;  // Xvfb's screen
};
constexpr Desktop desktops[] = {
    {"1 x", "800x600x24"},
    {"1.5 x", "1366x768x24"},
    {"2 x", "1280x1024x24"},
};

void enterWindow() {
    registerbgidriver(EGAVGA_driver);
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
}

// A character typed at the end of a one-line text: the cell, the rest of the
// screen cleared, the cursor mark moved by two exclusive-or lines.
void drawTypedCharacter(int n) {
    int column = n % 79;
    setfillstyle(SOLID_FILL, 0);
    bar(8 * column, 104, 8 * column + 7, 119);
    setcolor(2);
    char one[2] = {static_cast<char>('a' + n % 26), 0};
    outtextxy(8 * column, 112, one);
    bar(8 * column + 8, 104, 640, 119);
    for (int row = 1; row < 15; ++row) bar(0, 104 + 24 * row, 640, 119 + 24 * row);
    setwritemode(XOR_PUT);
    setcolor(14);
    line(8 * column, 122, 8 * column + 8, 122);
    line(8 * column + 8, 122, 8 * column + 16, 122);
    setwritemode(COPY_PUT);
}

// A key that redraws the whole text area with other text.
void drawPage(int n) {
    setfillstyle(SOLID_FILL, 0);
    setcolor(2);
    std::string text(80, ' ');
    for (int row = 0; row < 15; ++row) {
        bar(0, 104 + 24 * row, 640, 119 + 24 * row);
        for (int c = 0; c < 80; ++c) text[static_cast<size_t>(c)] = static_cast<char>('!' + (n + row + c) % 90);
        outtextxy(0, 112 + 24 * row, text.c_str());
    }
}

// The child draws and presents for each key (a close-request poll presents
// without waiting) and writes when the key was taken and the screen shown.
int latencyLoop(bool page) {
    enterWindow();
    for (int n = 0;; ++n) {
        if (!keyWaiting()) continue;
        long long taken = nowNs();
        int key = readKey();
        if (key == 26) break;
        if (page) drawPage(n);
        else drawTypedCharacter(n);
        takeCloseRequest();
        long long presented = nowNs();
        std::printf("%lld %lld\n", taken, presented);
        std::fflush(stdout);
    }
    closegraph();
    return 0;
}

std::vector<std::string> linesOf(const std::string& path) {
    std::vector<std::string> lines;
    std::stringstream in(readAll(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Latency {
    double takenToPresented = 0, injectedToPresented = 0, xdotool = 0, worst = 0;
    size_t keys = 0;
};

Latency measureLatency(const std::string& self, const std::string& display, const std::string& folder,
                       const std::map<std::string, std::string>& env, bool page) {
    Latency result;
    Spawn probe;
    probe.argv = {self, "--latency-loop", page ? "page" : "typing"};
    probe.env = env;
    probe.out = folder + "/latency.out";
    pid_t pid = spawn(probe);
    std::string id = pid > 0 ? findWindow(display, pid) : "";
    if (id.empty()) {
        if (pid > 0) stopProgram(pid);
        return result;
    }
    std::string xdotool = findOnPath("xdotool");
    run({xdotool, "windowfocus", "--sync", id}, {{"DISPLAY", display}});
    ::usleep(300000);  // past the first screen
    std::vector<double> taken, injected, tool;
    for (int i = 0; i < latencyKeys; ++i) {
        size_t before = linesOf(probe.out).size();
        long long start = nowNs();
        run({xdotool, "key", "a"}, {{"DISPLAY", display}});
        tool.push_back((nowNs() - start) / 1e6);
        std::vector<std::string> lines;
        for (int waited = 0; waited < 5000 && lines.size() <= before; ++waited) {
            ::usleep(1000);
            lines = linesOf(probe.out);
        }
        long long read = 0, presented = 0;
        if (lines.size() > before && std::sscanf(lines.back().c_str(), "%lld %lld", &read, &presented) == 2) {
            taken.push_back((presented - read) / 1e6);
            injected.push_back((presented - start) / 1e6);
        }
    }
    run({xdotool, "key", "ctrl+z"}, {{"DISPLAY", display}});
    if (waitForProgram(pid, 10000) < 0) stopProgram(pid);
    result.keys = taken.size();
    result.takenToPresented = median(taken);
    result.worst = taken.empty() ? 0 : *std::max_element(taken.begin(), taken.end());
    result.injectedToPresented = median(injected);
    result.xdotool = median(tool);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--latency-loop") == 0) return latencyLoop(std::strcmp(argv[2], "page") == 0);

    if (findOnPath("Xvfb").empty() || findOnPath("xdotool").empty()) {
        std::fprintf(stderr, "needs Xvfb and xdotool\n");
        return 1;
    }
    std::string folder = fs::temp_directory_path() / ("hz_bench_window_" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::string self = fs::canonical("/proc/self/exe");
    // No session bus (D-Bus would write in the home folder) and no user's
    // state folder.
    std::map<std::string, std::string> env = {{"HZ_DISPLAY", "window"}, {"HZ_KEYS", ""}, {"HZ_ADAPTER", ""},
                                              {"WAYLAND_DISPLAY", ""}, {"ASAN_OPTIONS", "detect_leaks=0"},
                                              {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder + "/no-bus"},
                                              {"XDG_STATE_HOME", folder + "/state"}};

    // The idle editor runs on a server of its own while the latency is measured.
    std::string hzedit = argc > 1 ? argv[1] : std::string(HZ_BIN_DIR) + "/hzedit";
    Xvfb idleServer;
    pid_t idle = -1;
    long long idleFrom = 0, idleCpuFrom = 0;
    if (fs::exists(hzedit) && idleServer.start()) {
        fs::copy_file(std::string(HZ_BIN_DIR) + "/CCLIB.16", folder + "/CCLIB.16", fs::copy_options::skip_existing);
        Spawn editor;
        editor.argv = {hzedit, "bench.txt"};
        editor.folder = folder;
        editor.env = env;
        editor.env["DISPLAY"] = idleServer.display;
        idle = spawn(editor);
        if (idle > 0 && !findWindow(idleServer.display, idle).empty()) {
            ::usleep(1000000);  // past the start-up work
            idleFrom = nowNs();
            idleCpuFrom = cpuNs(idle);
        } else {
            std::printf("hzedit did not open its window: its idle figure is left out\n");
            if (idle > 0) stopProgram(idle);
            idle = -1;
        }
    }

    std::printf("key taken -> drawn and presented (median of %d keys, max), and from xdotool's start:\n", latencyKeys);
    for (const Desktop& d : desktops) {
        Xvfb x;
        if (!x.start(d.geometry)) {
            std::fprintf(stderr, "cannot start Xvfb\n");
            return 1;
        }
        std::map<std::string, std::string> here = env;
        here["DISPLAY"] = x.display;
        for (bool page : {false, true}) {
            Latency l = measureLatency(self, x.display, folder, here, page);
            std::printf("  %-5s on %-12s %-22s %6.3f ms (max %6.3f)   injected -> presented %6.2f ms, xdotool %5.2f ms  [%zu keys]\n",
                        d.scale, d.geometry, page ? "whole text area:" : "typed character:", l.takenToPresented,
                        l.worst, l.injectedToPresented, l.xdotool, l.keys);
        }
    }

    if (idle > 0) {
        long long left = idleSeconds * 1000000000LL - (nowNs() - idleFrom);
        if (left > 0) ::usleep(static_cast<useconds_t>(left / 1000));
        double seconds = (nowNs() - idleFrom) / 1e9;
        double cpuMs = (cpuNs(idle) - idleCpuFrom) / 1e6;
        std::printf("hzedit waiting for a key, %.0f s: %.4f %% of a core (%.2f ms of processor time)\n", seconds,
                    100.0 * cpuMs / 1000.0 / seconds, cpuMs);
        stopProgram(idle);
    }
    fs::remove_all(folder);
    return 0;
}
