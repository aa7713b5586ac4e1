// Speed figures of the window display, on a private Xvfb server:
//   1. the processor time a waiting program uses over 10 s: a loop of our
//      own alternating keyWaiting and mouse reads, and hzedit itself when
//      it has been built (or given as the first argument);
//   2. the time from a key injected with xdotool to the screen presented.
// A benchmark, not a test: it prints figures and judges nothing.
//
//   platform_bench_window [path/to/hzedit]
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "x_session.h"

namespace {

using namespace xsession;
namespace fs = std::filesystem;

constexpr int idleSeconds = 10;
constexpr int latencyKeys = 20;

void enterWindow() {
    registerbgidriver(EGAVGA_driver);
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
}

// The child: waits as the editor does, until Ctrl-Z.
int idleLoop() {
    enterWindow();
    mouseDriver(mouseReset, nullptr);
    mouseDriver(mouseShow, nullptr);
    for (;;) {
        if (keyWaiting()) {
            if (readKey() == 26) break;
        } else {
            MouseState s{};
            mouseDriver(mouseRead, &s);
        }
    }
    closegraph();
    return 0;
}

// The child: for each key, draws a cell and polls (which presents), then
// writes the moments the key was read and the screen presented.
int latencyLoop() {
    enterWindow();
    int column = 0;
    for (;;) {
        if (!keyWaiting()) continue;
        long long read = nowNs();
        int key = readKey();
        if (key == 26) break;
        setfillstyle(SOLID_FILL, 2);
        bar(8 * column, 104, 8 * column + 7, 119);
        column = (column + 1) % 80;
        keyWaiting();  // presents the changed screen before it looks for input
        long long presented = nowNs();
        std::printf("%lld %lld\n", read, presented);
        std::fflush(stdout);
    }
    closegraph();
    return 0;
}

// utime + stime over the idle time, as a share of one core; `preciseMs` gets
// the scheduler's count of the same time in milliseconds.
double idleCpuPercent(const Spawn& program, const std::string& display,
                      const std::vector<std::string>& quitKeys, double* preciseMs) {
    pid_t pid = spawn(program);
    if (pid <= 0) return -1;
    std::string id = findWindow(display, pid);
    if (id.empty()) {
        stopProgram(pid);
        return -1;
    }
    ::usleep(1000000);  // past the start-up work
    long long before = cpuTicks(pid), beforeNs = cpuNs(pid);
    ::usleep(idleSeconds * 1000000);
    long long after = cpuTicks(pid), afterNs = cpuNs(pid);
    *preciseMs = (afterNs - beforeNs) / 1e6;
    std::string xdotool = findOnPath("xdotool");
    std::vector<std::string> argv = {xdotool, "key", "--window", id};
    argv.insert(argv.end(), quitKeys.begin(), quitKeys.end());
    run(argv, {{"DISPLAY", display}});
    if (waitForProgram(pid, 10000) < 0) stopProgram(pid);
    return 100.0 * (after - before) / sysconf(_SC_CLK_TCK) / idleSeconds;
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

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--idle-loop") == 0) return idleLoop();
    if (argc > 1 && std::strcmp(argv[1], "--latency-loop") == 0) return latencyLoop();

    if (findOnPath("Xvfb").empty() || findOnPath("xdotool").empty()) {
        std::fprintf(stderr, "needs Xvfb and xdotool\n");
        return 1;
    }
    Xvfb x;
    if (!x.start()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    std::string folder = fs::temp_directory_path() / ("hz_bench_window_" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::string self = fs::canonical("/proc/self/exe");
    std::map<std::string, std::string> env = {{"DISPLAY", x.display}, {"HZ_DISPLAY", "window"}, {"HZ_KEYS", ""},
                                              {"WAYLAND_DISPLAY", ""}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    std::printf("window display on Xvfb %s\n", x.display.c_str());

    Spawn loop;
    loop.argv = {self, "--idle-loop"};
    loop.env = env;
    double ownMs = 0;
    double own = idleCpuPercent(loop, x.display, {"ctrl+z"}, &ownMs);
    std::printf("waiting loop (keyWaiting + mouse read), %d s: %.2f %% of a core (utime+stime; %.1f ms run)\n",
                idleSeconds, own, ownMs);

    std::string hzedit = argc > 1 ? argv[1] : std::string(HZ_BIN_DIR) + "/hzedit";
    if (fs::exists(hzedit)) {
        fs::copy_file(std::string(HZ_BIN_DIR) + "/CCLIB.16", folder + "/CCLIB.16", fs::copy_options::skip_existing);
        Spawn editor;
        editor.argv = {hzedit, "bench.txt"};
        editor.folder = folder;
        editor.env = env;
        double cpuMs = 0;
        double cpu = idleCpuPercent(editor, x.display, {"Escape"}, &cpuMs);
        std::printf("hzedit waiting for a key (%s), %d s: %.2f %% of a core (utime+stime; %.1f ms run)\n",
                    hzedit.c_str(), idleSeconds, cpu, cpuMs);
    } else {
        std::printf("hzedit not built (%s): its figure is left out\n", hzedit.c_str());
    }

    Spawn probe;
    probe.argv = {self, "--latency-loop"};
    probe.env = env;
    probe.out = folder + "/latency.out";
    pid_t pid = spawn(probe);
    std::string id = findWindow(x.display, pid);
    if (pid <= 0 || id.empty()) {
        std::fprintf(stderr, "latency probe did not start\n");
        return 1;
    }
    std::string xdotool = findOnPath("xdotool");
    run({xdotool, "windowfocus", "--sync", id}, {{"DISPLAY", x.display}});
    std::vector<double> toPresent, xdotoolRun, drawAndPresent;
    for (int i = 0; i < latencyKeys; ++i) {
        size_t before = linesOf(probe.out).size();
        long long injected = nowNs();
        run({xdotool, "key", "a"}, {{"DISPLAY", x.display}});
        xdotoolRun.push_back((nowNs() - injected) / 1e6);
        std::vector<std::string> lines;
        for (int waited = 0; waited < 5000 && lines.size() <= before; ++waited) {
            ::usleep(1000);
            lines = linesOf(probe.out);
        }
        long long read = 0, presented = 0;
        if (lines.size() > before && std::sscanf(lines.back().c_str(), "%lld %lld", &read, &presented) == 2) {
            toPresent.push_back((presented - injected) / 1e6);
            drawAndPresent.push_back((presented - read) / 1e6);
        }
    }
    run({xdotool, "key", "ctrl+z"}, {{"DISPLAY", x.display}});
    if (waitForProgram(pid, 10000) < 0) stopProgram(pid);
    std::printf("key injected -> screen presented, median of %zu: %.2f ms (max %.2f)\n", toPresent.size(),
                median(toPresent), toPresent.empty() ? 0 : *std::max_element(toPresent.begin(), toPresent.end()));
    std::printf("  of which running xdotool itself: median %.2f ms\n", median(xdotoolRun));
    std::printf("  key read -> drawn and presented: median %.2f ms\n", median(drawAndPresent));
    fs::remove_all(folder);
    return 0;
}
