// Running programs against a private X server: finding programs on the PATH,
// starting Xvfb on a free display number, spawning children with their own
// environment and folder, and ending them by pid. Shared by the real-window
// test and the window benchmark.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace xsession {

inline long long nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// The full path of `name` on the PATH, or "" when it is not there.
inline std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

struct Spawn {
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;  // changes to this process's environment; "" unsets
    std::string folder;                      // working folder; "" keeps ours
    std::string out = "/dev/null";           // standard output goes here
    std::string err = "/dev/null";
};

inline pid_t spawn(const Spawn& s) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v(*e);
        size_t eq = v.find('=');
        if (eq != std::string::npos) env[v.substr(0, eq)] = v.substr(eq + 1);
    }
    for (const auto& [k, v] : s.env) {
        if (v.empty()) env.erase(k);
        else env[k] = v;
    }
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp, argv;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = s.argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!s.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, s.folder.c_str());
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for `pid` at most `timeoutMs`; returns its exit status, or -1 when
// it had to be killed or did not exit normally.
inline int waitFor(pid_t pid, int timeoutMs) {
    int status = 0;
    long long deadline = nowNs() + timeoutMs * 1000000LL;
    for (;;) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0) return -1;
        if (nowNs() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        ::usleep(5000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    if (waitFor(pid, 5000) == -1) ::kill(pid, SIGKILL);
}

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a command to its end; its standard output, or "" on failure.
inline std::string run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                       const std::string& scratch, int timeoutMs = 20000, int* status = nullptr) {
    Spawn s;
    s.argv = argv;
    s.env = env;
    s.out = scratch;
    pid_t pid = spawn(s);
    int st = pid > 0 ? waitFor(pid, timeoutMs) : -1;
    if (status) *status = st;
    return readAll(scratch);
}

// A private X server, ended by its pid when this goes.
struct Xvfb {
    pid_t pid = -1;
    std::string display;  // ":N"

    bool start(const std::string& geometry = "1280x1024x24") {
        std::string program = findProgram("Xvfb");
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
            for (int waited = 0; waited < 10000; waited += 20) {
                if (::access(sock.c_str(), F_OK) == 0) {
                    display = name;
                    return true;
                }
                int status = 0;
                if (::waitpid(pid, &status, WNOHANG) == pid) break;  // lost a race for the number
                ::usleep(20000);
            }
            stop(pid);
            pid = -1;
        }
        return false;
    }
    ~Xvfb() { stop(pid); }
};

// The id of the first window named exactly `name`, waiting up to `timeoutMs`.
inline std::string findWindow(const std::string& display, const std::string& name, const std::string& scratch,
                              int timeoutMs = 20000) {
    std::string xdotool = findProgram("xdotool");
    for (long long deadline = nowNs() + timeoutMs * 1000000LL; nowNs() < deadline; ::usleep(50000)) {
        std::string out = run({xdotool, "search", "--name", "^" + name + "$"}, {{"DISPLAY", display}}, scratch, 5000);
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
