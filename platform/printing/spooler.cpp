#include "platform/printing/spooler.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/write_all.h"

extern char** environ;

namespace {

constexpr int reapStepMs = 10;
constexpr int killGraceMs = 1000;  // after SIGTERM, before SIGKILL

long nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// Polls for the child's end until `deadline`; 0 when it is still running.
pid_t waitUntil(pid_t pid, int* status, long deadline) {
    for (;;) {
        pid_t reaped = ::waitpid(pid, status, WNOHANG);
        if (reaped != 0 && !(reaped < 0 && errno == EINTR)) return reaped;
        if (nowMs() >= deadline) return 0;
        ::usleep(reapStepMs * 1000);
    }
}

// The last line that is not blank in the first few KiB of a file that lp
// wrote; what it says last is why it failed ("lp: Error - ...").
std::string lastLineOf(int fd) {
    char text[4096];
    ssize_t got = ::pread(fd, text, sizeof text, 0);
    std::string all(text, got > 0 ? static_cast<size_t>(got) : 0);
    while (!all.empty() && (all.back() == '\n' || all.back() == '\r' || all.back() == ' ')) all.pop_back();
    size_t start = all.find_last_of('\n');
    return start == std::string::npos ? all : all.substr(start + 1);
}

}  // namespace

bool spoolerPresent() {
    // The search posix_spawnp makes: each folder of PATH (an empty one is the
    // current folder), or the system's default folders when it is unset.
    const char* path = std::getenv("PATH");
    const char* at = path ? path : "/bin:/usr/bin";
    for (;;) {
        const char* end = std::strchr(at, ':');
        const size_t length = end ? static_cast<size_t>(end - at) : std::strlen(at);
        char candidate[PATH_MAX];
        const int folderLength = static_cast<int>(length == 0 ? 1 : length);
        std::snprintf(candidate, sizeof candidate, "%.*s/lp", folderLength, length == 0 ? "." : at);
        if (::access(candidate, X_OK) == 0) return true;
        if (end == nullptr) return false;
        at = end + 1;
    }
}

bool startSpoolerJob(SpoolerJob& job, bool quiet, bool raw, const std::string& title) {
    job = SpoolerJob{};
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
    if (quiet) {
        // A file, not a pipe: lp never waits on a reader, however much it says.
        std::FILE* kept = std::tmpfile();
        job.messages = kept ? ::fcntl(::fileno(kept), F_DUPFD_CLOEXEC, 0) : -1;
        if (kept) std::fclose(kept);
    }

    // A spooler that goes away must show as a failed write, not end us.
    ::signal(SIGPIPE, SIG_IGN);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
    if (quiet) {
        // Its warnings go to standard error, kept to say why a job failed.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (job.messages >= 0)
            posix_spawn_file_actions_adddup2(&actions, job.messages, STDERR_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> argv = {const_cast<char*>("lp"), const_cast<char*>("-s")};
    if (!title.empty()) {
        argv.push_back(const_cast<char*>("-t"));
        argv.push_back(const_cast<char*>(title.c_str()));
    }
    if (raw) {
        argv.push_back(const_cast<char*>("-o"));
        argv.push_back(const_cast<char*>("raw"));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    int err = posix_spawnp(&pid, "lp", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[0]);
    if (err != 0) {
        ::close(pipeEnds[1]);
        if (job.messages >= 0) ::close(job.messages);
        job.messages = -1;
        errno = err;
        return false;
    }
    job.pid = pid;
    job.input = pipeEnds[1];
    return true;
}

bool spoolerWrite(SpoolerJob& job, const void* data, size_t size, int timeoutMs) {
    if (job.failed || job.input < 0) return false;
    // A bounded wait needs a pipe that says when it is full.
    if (timeoutMs >= 0) ::fcntl(job.input, F_SETFL, ::fcntl(job.input, F_GETFL) | O_NONBLOCK);
    if (writeAll(job.input, data, size, timeoutMs)) return true;
    job.failed = true;
    return false;
}

bool finishSpoolerJob(SpoolerJob& job, int timeoutMs) {
    if (job.input >= 0) ::close(job.input);
    job.input = -1;
    if (job.pid < 0) return false;

    int status = 0;
    pid_t reaped = -1;
    if (timeoutMs < 0) {
        while ((reaped = ::waitpid(job.pid, &status, 0)) < 0 && errno == EINTR) {
        }
    } else {
        reaped = waitUntil(job.pid, &status, nowMs() + timeoutMs);
        if (reaped == 0) {
            job.failed = true;
            ::kill(job.pid, SIGTERM);
            reaped = waitUntil(job.pid, &status, nowMs() + killGraceMs);
            if (reaped == 0) {
                ::kill(job.pid, SIGKILL);
                reaped = ::waitpid(job.pid, &status, 0);
            }
        }
    }
    job.pid = -1;
    if (job.messages >= 0) {
        job.message = lastLineOf(job.messages);
        ::close(job.messages);
        job.messages = -1;
    }
    return !job.failed && reaped > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
