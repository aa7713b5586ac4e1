// Running programs against a private X server: starting Xvfb on a free
// display number, running the X tools and the editor beside it with their
// own environment and folder, and finding the editor's window. Shared by
// the real-window test and the window benchmark; the programs are started
// and ended (by pid) through the tests' shared runner.
#pragma once

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace xsession {

inline long long nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Changes to this process's environment, "" unsetting, as the runner takes them.
inline EnvironmentChanges changesOf(const std::map<std::string, std::string>& env) {
    EnvironmentChanges changes;
    for (const auto& [k, v] : env) changes.emplace_back(k, v.empty() ? std::nullopt : std::optional(v));
    return changes;
}

struct Spawn {
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;  // changes to this process's environment; "" unsets
    std::string folder;                      // working folder; "" keeps ours
    std::string out = "/dev/null";           // standard output goes here
    std::string err = "/dev/null";
};

// Starts `s` to run beside the test; its pid, or -1.
inline pid_t spawn(const Spawn& s) {
    RunOptions options;
    options.environment = changesOf(s.env);
    options.folder = s.folder;
    return startProgram(s.argv, options, s.out, s.err);
}

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a command to its end; its standard output, or "" on failure.
// `status` gets its exit status, -1 when it did not end by itself.
inline std::string run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                       int timeoutMs = 20000, int* status = nullptr) {
    RunOptions options;
    options.environment = changesOf(env);
    options.timeoutMs = timeoutMs;
    ProgramRun r = runProgram(argv, options);
    if (status) *status = r.finished ? r.exitStatus : -1;
    return r.out;
}

// A private X server, ended by its pid when this goes.
struct Xvfb {
    pid_t pid = -1;
    std::string display;  // ":N"

    bool start(const std::string& geometry = "1280x1024x24") {
        std::string program = findOnPath("Xvfb");
        if (program.empty()) return false;
        for (int n = 60 + getpid() % 200; n < 400; ++n) {
            const std::string number = std::to_string(n), name = std::string(":").append(number);
            const std::string sock = std::string("/tmp/.X11-unix/X").append(number);
            const std::string lock = std::string("/tmp/.X").append(number).append("-lock");
            if (::access(sock.c_str(), F_OK) == 0 || ::access(lock.c_str(), F_OK) == 0) continue;
            Spawn s;
            s.argv = {program, name, "-screen", "0", geometry, "-nolisten", "tcp"};
            pid = spawn(s);
            if (pid <= 0) return false;
            bool ended = false;
            for (int waited = 0; waited < 10000 && !ended; waited += 20) {
                if (::access(sock.c_str(), F_OK) == 0) {
                    display = name;
                    return true;
                }
                int status = 0;
                ended = ::waitpid(pid, &status, WNOHANG) == pid;  // lost a race for the number
                if (!ended) ::usleep(20000);
            }
            if (!ended) stopProgram(pid);
            pid = -1;
        }
        return false;
    }
    ~Xvfb() { stopProgram(pid); }
};

// The id of the window of process `pid` once it is mapped and visible, or ""
// when none is within `timeoutMs` (or the process ended first).
inline std::string findWindow(const std::string& display, pid_t pid, int timeoutMs = 30000) {
    std::string xdotool = findOnPath("xdotool");
    for (long long deadline = nowNs() + timeoutMs * 1000000LL; nowNs() < deadline;) {
        siginfo_t ended{};  // looked at, not reaped: the caller still waits for it
        if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid)
            return "";
        // --sync waits until such a window exists; the runner's timeout bounds that wait.
        std::string out = run({xdotool, "search", "--sync", "--onlyvisible", "--pid", std::to_string(pid)},
                              {{"DISPLAY", display}}, 2000);
        if (size_t nl = out.find('\n'); nl != std::string::npos && nl > 0) return out.substr(0, nl);
    }
    return "";
}

// utime + stime of a process, in clock ticks.
inline long long cpuTicks(pid_t pid) {
    std::string stat = readAll("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::stringstream rest(stat.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; rest >> field; ++i) {  // fields from 3 on: state, ppid, ...
        if (i == 14) utime = std::stoll(field);
        if (i == 15) {
            stime = std::stoll(field);
            break;
        }
    }
    return utime + stime;
}

// The processor time of all threads of a process so far, in nanoseconds
// (the scheduler's own count, finer than the clock ticks of cpuTicks).
inline long long cpuNs(pid_t pid) {
    long long total = 0;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        std::stringstream in(readAll(task.path().string() + "/schedstat"));
        long long runNs = 0;
        if (in >> runNs) total += runNs;
    }
    return total;
}

}  // namespace xsession
