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

bool startSpoolerJob(SpoolerJob& job, bool quiet, bool raw) {
    job = SpoolerJob{};
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return false;

    // A spooler that goes away must show as a failed write, not end us.
    ::signal(SIGPIPE, SIG_IGN);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
    if (quiet) {
        // Its "request id is ..." line goes to standard output, its warnings to
        // standard error.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    char* const rawArgv[] = {const_cast<char*>("lp"), const_cast<char*>("-o"), const_cast<char*>("raw"), nullptr};
    char* const documentArgv[] = {const_cast<char*>("lp"), nullptr};
    char* const* argv = raw ? rawArgv : documentArgv;
    pid_t pid = -1;
    int err = posix_spawnp(&pid, "lp", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[0]);
    if (err != 0) {
        ::close(pipeEnds[1]);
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
    return !job.failed && reaped > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
