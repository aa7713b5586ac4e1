/*
 * Runs a child process with its standard input and output on two pipes, and finds programs on the
 * PATH. One poll loop feeds the input and gathers the output until the output closes or the
 * deadline passes; then the child is reaped and its exit status read. The parent must close its
 * copies of the child's ends right after the start, since end of output shows only once no write
 * end is open.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

// Starts the program with its standard input and output on the pipes' ends.
static pid_t startProgram(char* const argv[], int input, int output, int asUser) {
    pid_t pid = -1;
    if (asUser < 0) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copies made by dup2 lack the close-on-exec flag, so they survive into the program
        // while the pipes' original descriptors close.
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        return spawned == 0 ? pid : -1;
    }
    // posix_spawn cannot change the user: fork, and only async-signal-safe
    // calls in the child.
    pid = ::fork();
    if (pid == 0) {
        if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0) ::_exit(126);
        // The group goes first: once setuid has given up root, the process may no longer change
        // its group.
        if (::setgid(static_cast<gid_t>(asUser)) != 0 || ::setuid(static_cast<uid_t>(asUser)) != 0) ::_exit(126);
        ::execve(argv[0], argv, environ);
        ::_exit(127);
    }
    return pid;
}

ProgramRun runProgram(const std::vector<std::string>& args, const std::string& input, int timeoutMs, int asUser) {
    ProgramRun run;
    int toChild[2], fromChild[2];
    // Close-on-exec keeps the parent's ends out of the child. A child holding the write end of its
    // own input would never see that input end.
    if (::pipe2(toChild, O_CLOEXEC) != 0) return run;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return run;
    }
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = startProgram(argv.data(), toChild[0], fromChild[1], asUser);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (pid < 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        return run;
    }
    // With asUser given, a failed exec happens after the fork, so it still counts as started and
    // shows as exit status 127, a failed setup as 126.
    run.started = true;

    // Writing and reading at once: a program that writes a lot before it has
    // read all of its input must not stall on a full pipe.
    int inFd = toChild[1];
    ::fcntl(inFd, F_SETFL, O_NONBLOCK);
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    if (input.empty()) {
        ::close(inFd);
        inFd = -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool outputOpen = true;
    bool timedOut = false;
    while (outputOpen) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd fds[2] = {{fromChild[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
        int count = inFd >= 0 ? 2 : 1;
        if (::poll(fds, static_cast<nfds_t>(count), static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        // A hangup also sets revents, and the read then returns 0, which ends the loop. After an
        // interrupted poll both revents are still 0 and the loop just recomputes the time left.
        if (fds[0].revents != 0) {
            char buffer[4096];
            ssize_t n = ::read(fromChild[0], buffer, sizeof buffer);
            if (n > 0) run.output.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR) outputOpen = false;
        }
        if (inFd >= 0 && fds[1].revents != 0) {
            // A pipe may take only part: if 65536 of 100000 bytes go in, the next round offers the
            // remaining 34464.
            ssize_t n = ::write(inFd, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                ::close(inFd);
                inFd = -1;
            }
        }
    }
    if (inFd >= 0) ::close(inFd);
    ::close(fromChild[0]);
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    run.finished = !timedOut;
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    return run;
}

std::string findOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        // An empty entry, as in "/a::/b", has end equal to start and is skipped instead of meaning
        // the current folder.
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}
