#include "tests/support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// While a program's output stays open after it has ended (something it
// started holds it), its end is noticed within this time.
constexpr int pollSliceMs = 100;
constexpr int stopGraceMs = 5000;  // from SIGTERM to SIGKILL
constexpr size_t readChunk = 65536;

// A file descriptor closed when it goes.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(); }
    bool open() const { return fd >= 0; }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

bool closeOnExec(int fd) { return ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0; }

// Both ends close on exec: a child gets only what is put on its 0, 1 and 2.
bool makePipe(Descriptor& readEnd, Descriptor& writeEnd) {
    int ends[2];
    if (::pipe(ends) != 0) return false;
    readEnd.fd = ends[0];
    writeEnd.fd = ends[1];
    return closeOnExec(ends[0]) && closeOnExec(ends[1]);
}

bool openFile(Descriptor& d, const std::string& path, int flags) {
    d.fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    return d.open();
}

// The argument and environment vectors of one start, with the strings they
// point into.
struct Command {
    std::vector<std::string> args, environment;
    std::vector<char*> argv, envp;
};

std::string nameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

Command commandFor(const std::vector<std::string>& args, const RunOptions& options) {
    Command c;
    c.args = args;
    if (!options.exactEnvironment)
        for (char** e = environ; *e; ++e) c.environment.emplace_back(*e);
    for (const auto& change : options.environment) {
        const std::string& name = change.first;
        std::erase_if(c.environment, [&](const std::string& entry) { return nameOf(entry) == name; });
        if (change.second) c.environment.push_back(name + "=" + *change.second);
    }
    for (auto& a : c.args) c.argv.push_back(a.data());
    c.argv.push_back(nullptr);
    for (auto& e : c.environment) c.envp.push_back(e.data());
    c.envp.push_back(nullptr);
    return c;
}

// posix_spawn cannot change the user: fork, and only async-signal-safe calls
// in the child. A failure before the exec comes back as its errno through
// a pipe that the exec closes, so that the caller learns of it as it does
// from posix_spawn.
pid_t forkAsUser(const Command& c, const RunOptions& options, int in, int out, int err) {
    Descriptor reportRead, reportWrite;
    if (!makePipe(reportRead, reportWrite)) return -1;
    const auto id = static_cast<uid_t>(options.asUser);
    const char* folder = options.folder.empty() ? nullptr : options.folder.c_str();
    pid_t pid = ::fork();
    if (pid == 0) {
        int failure = 0;
        if (::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0)
            failure = errno;
        else if (folder && ::chdir(folder) != 0)
            failure = errno;
        else if (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(id)) != 0 || ::setuid(id) != 0)
            failure = errno;
        if (failure == 0) {
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::signal(SIGPIPE, SIG_DFL);
            ::execve(c.argv[0], c.argv.data(), c.envp.data());
            failure = errno;
        }
        ssize_t sent = ::write(reportWrite.fd, &failure, sizeof failure);
        (void)sent;
        ::_exit(127);
    }
    reportWrite.close();
    if (pid < 0) return -1;
    int failure = 0;
    ssize_t got;
    do got = ::read(reportRead.fd, &failure, sizeof failure);
    while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        return -1;
    }
    return pid;
}

// Starts the program with `in`, `out` and `err` as its standard streams. It
// starts with no signal blocked and SIGPIPE at its default, whatever the test
// has done with them.
pid_t startChild(const Command& c, const RunOptions& options, int in, int out, int err) {
    if (c.args.empty()) return -1;
    if (options.asUser >= 0) return forkAsUser(c, options, in, out, err);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    if (!options.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, pipeOnly;
    sigemptyset(&none);
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &pipeOnly);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int failed = ::posix_spawn(&pid, c.argv[0], &actions, &attributes, c.argv.data(), c.envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

enum class Ending { byItself, killed, lost };

void pauseMs(int ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

// Reaps `pid`, giving it `timeoutMs` to end; past that it is killed and
// reaped. `status` is waitpid's, unless the pid was no child of ours (lost).
Ending reap(pid_t pid, int timeoutMs, int& status) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (int pause = 1;; pause = std::min(pause * 2, 10)) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return Ending::byItself;
        if (done < 0 && errno != EINTR) return Ending::lost;
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0)
                if (errno != EINTR) return Ending::lost;
            return Ending::killed;
        }
        pauseMs(pause);
    }
}

// Reads what is there; the descriptor is closed at the end of its data.
// True when something was read.
bool readSome(Descriptor& from, std::string& into) {
    char buffer[readChunk];
    ssize_t got = ::read(from.fd, buffer, sizeof buffer);
    if (got > 0) {
        into.append(buffer, static_cast<size_t>(got));
        return true;
    }
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) from.close();
    return false;
}

// A write to a program that has closed its input must not end the test by
// SIGPIPE: the signal is held back for the write, and one that the write
// raised is taken off again.
ssize_t writeHoldingSigpipe(int fd, const char* data, size_t size) {
    sigset_t pipeOnly, old, pending;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
    sigpending(&pending);
    const bool pendingBefore = sigismember(&pending, SIGPIPE);
    ssize_t done = ::write(fd, data, size);
    const int saved = errno;
    sigpending(&pending);
    if (!pendingBefore && sigismember(&pending, SIGPIPE)) {
        int taken = 0;
        sigwait(&pipeOnly, &taken);
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
    return done;
}

}  // namespace

ProgramRun runProgram(const std::vector<std::string>& args, const RunOptions& options) {
    ProgramRun run;
    Descriptor inRead, inWrite, outRead, outWrite, errRead, errWrite;
    bool ready = options.input ? makePipe(inRead, inWrite) : openFile(inRead, "/dev/null", O_RDONLY);
    if (!ready || !makePipe(outRead, outWrite) || !makePipe(errRead, errWrite)) return run;
    const Command command = commandFor(args, options);
    const pid_t pid = startChild(command, options, inRead.fd, outWrite.fd, errWrite.fd);
    inRead.close();
    outWrite.close();
    errWrite.close();
    if (pid < 0) return run;
    run.started = true;

    static const std::string noInput;
    const std::string& input = options.input ? *options.input : noInput;
    size_t written = 0;
    if (input.empty()) inWrite.close();
    for (Descriptor* d : {&inWrite, &outRead, &errRead})
        if (d->open()) ::fcntl(d->fd, F_SETFL, ::fcntl(d->fd, F_GETFL) | O_NONBLOCK);

    // Writing and reading at once: a program that writes much before it has
    // read all of its input must not stall on a full pipe, nor we on it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(options.timeoutMs);
    auto msLeft = [&] {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    };
    int status = 0;
    bool reaped = false, timedOut = false;
    while (outRead.open() || errRead.open()) {
        const int left = msLeft();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd fds[3] = {{outRead.fd, POLLIN, 0}, {errRead.fd, POLLIN, 0}, {inWrite.fd, POLLOUT, 0}};
        const int count = ::poll(fds, 3, std::min(left, pollSliceMs));
        if (count < 0 && errno != EINTR) break;
        if (count == 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
            reaped = true;
            while (outRead.open() && readSome(outRead, run.out)) {}
            while (errRead.open() && readSome(errRead, run.err)) {}
            break;
        }
        if (count <= 0) continue;
        if (fds[0].revents != 0) readSome(outRead, run.out);
        if (fds[1].revents != 0) readSome(errRead, run.err);
        if (fds[2].revents != 0) {
            ssize_t n = writeHoldingSigpipe(inWrite.fd, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || written == input.size())
                inWrite.close();
        }
    }
    inWrite.close();
    outRead.close();
    errRead.close();

    Ending ending = Ending::byItself;
    if (!reaped) ending = reap(pid, timedOut ? 0 : msLeft(), status);
    run.finished = ending == Ending::byItself;
    if (ending != Ending::lost) {
        if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    }
    return run;
}

RunResult resultOf(const ProgramRun& run) {
    RunResult result;
    if (run.exitStatus >= 0) result.status = run.exitStatus;
    else if (run.signal > 0) result.status = 128 + run.signal;
    result.out = run.out;
    result.err = run.err;
    return result;
}

pid_t startProgram(const std::vector<std::string>& args, const RunOptions& options, const std::string& outFile,
                   const std::string& errFile) {
    Descriptor in, out, err;
    if (!openFile(in, "/dev/null", O_RDONLY) || !openFile(out, outFile, O_WRONLY | O_CREAT | O_TRUNC) ||
        !openFile(err, errFile, O_WRONLY | O_CREAT | O_TRUNC))
        return -1;
    return startChild(commandFor(args, options), options, in.fd, out.fd, err.fd);
}

int waitForProgram(pid_t pid, int timeoutMs) {
    if (pid <= 0) return -1;
    int status = 0;
    if (reap(pid, timeoutMs, status) != Ending::byItself) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int waitForProgramEnd(pid_t pid, int timeoutMs) {
    if (pid <= 0) return -1;
    int status = 0;
    if (reap(pid, timeoutMs, status) != Ending::byItself) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

void stopProgram(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    reap(pid, stopGraceMs, status);
}

std::string findOnPath(const std::string& name) {
    if (name.empty()) return "";
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0;;) {
        size_t end = std::min(dirs.find(':', start), dirs.size());
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat file {};
        if (::stat(candidate.c_str(), &file) == 0 && S_ISREG(file.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == dirs.size()) return "";
        start = end + 1;
    }
}
