// The shared program runner, on the system's own small programs: what goes
// in and out, the environment and folder a program gets, the user it runs
// as, and how a run ends when the program hangs, dies, or leaves something
// behind that holds its output open.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

// The check does not stop the test, since gtest's ASSERT_ macros need a function that returns
// void. An empty path goes on to the caller, whose run then fails to start.
std::string tool(const char* name) {
    std::string path = findOnPath(name);
    EXPECT_FALSE(path.empty()) << name << " is not on the PATH";
    return path;
}

// Binary mode keeps the bytes as written. A file that cannot be opened reads as "", the same as an
// empty one.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh folder, removed at the end.
struct Folder {
    // Stays empty when the folder could not be made, so a test asserts on it before building paths
    // from it.
    std::string path;
    Folder() {
        std::string pattern = ::testing::TempDir() + "run_program_XXXXXX";
        // mkdtemp writes the final name over the six X's in place, so it needs the string's own
        // writable buffer, and `pattern` is the real path afterwards.
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~Folder() {
        // With an error code remove_all reports a failure instead of throwing; an exception
        // leaving a destructor would end the whole test program.
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

// Bytes no line-minded step would leave alone: every value, CR LF, a NUL.
std::string mixedBytes(size_t size) {
    std::string bytes(size, '\0');
    // As 7 is odd, each block of 256 bytes holds every value once. The i / 256 term shifts the
    // next block by one: byte 0 is 0, byte 256 is (1792 + 1) & 0xFF = 1, so neighbouring blocks
    // differ and a swap of them shows.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

TEST(RunProgram, InputIsFedWhileBothOutputsAreReadApart) {
    const std::string sh = tool("sh"), cat = tool("cat");
    // 3,145,728 bytes, 48 times the most that one readSome takes, so a run needs many turns of the
    // poll loop in both directions.
    const std::string big = mixedBytes(3 << 20);  // far more than a pipe holds
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // nullopt and "" take different ways through runProgram: the first opens /dev/null, the
        // second makes a pipe whose write end is closed before the loop starts.
        std::optional<std::string> input;
        std::string out, err;
        int status;
    } cases[] = {
        {"input echoed while it is written", {cat}, big, big, "", 0},
        {"no input given: /dev/null", {cat}, std::nullopt, "", "", 0},
        {"empty input: closed at once", {cat}, "", "", "", 0},
        {"the two streams apart", {sh, "-c", "printf out; printf err >&2; printf more; exit 5"}, std::nullopt,
         "outmore", "err", 5},
        {"much on standard error before any standard output",
         {sh, "-c", "cat >&2; printf done"}, big, "done", big, 0},
        {"input the program does not read", {sh, "-c", "exec head -c 10"}, big, big.substr(0, 10), "", 0},
        {"input after the program has ended", {sh, "-c", "exit 4"}, big, "", "", 4},
    };
    for (const auto& c : cases) {
        RunOptions options;
        options.input = c.input;
        ProgramRun run = runProgram(c.args, options);
        EXPECT_TRUE(run.started) << c.name;
        EXPECT_TRUE(run.finished) << c.name;
        // In the cases that leave input unread, the write fails once no reader is left. runProgram
        // then only closes its end, and the program's own status, such as 4, must still come
        // through.
        EXPECT_EQ(run.exitStatus, c.status) << c.name;
        EXPECT_EQ(run.signal, 0) << c.name;
        // Compared with == inside EXPECT_TRUE so that a failure prints the two sizes; EXPECT_EQ
        // would print megabytes of binary.
        EXPECT_TRUE(run.out == c.out) << c.name << ": " << run.out.size() << " bytes out, " << c.out.size()
                                      << " expected";
        EXPECT_TRUE(run.err == c.err) << c.name << ": " << run.err.size() << " bytes err, " << c.err.size()
                                      << " expected";
    }
}

TEST(RunProgram, StandardInputIsNoTerminalAndReadsAsEmpty) {
    const std::string sh = tool("sh");
    for (bool withInput : {false, true}) {
        RunOptions options;
        if (withInput) options.input = "";
        // The semicolons let `cat` run whatever `test -t 0` says. Were the test's own terminal
        // passed on, "terminal" would appear and `cat` would wait for typing until the timeout.
        ProgramRun run = runProgram({sh, "-c", "test -t 0 && echo terminal; cat; echo end"}, options);
        EXPECT_EQ(run.out, "end\n") << (withInput ? "an empty input" : "no input");
    }
}

TEST(RunProgram, TheEnvironmentIsChangedOrGivenWhole) {
    const std::string env = tool("env");
    // commandFor reads `environ` anew at each start, so variables set here reach the runs below.
    ASSERT_EQ(::setenv("HZ_RUN_INHERITED", "yes", 1), 0);
    ASSERT_EQ(::setenv("HZ_RUN_REMOVED", "no", 1), 0);
    RunOptions changes;
    changes.environment = {
        {"HZ_RUN_REMOVED", std::nullopt}, {"HZ_RUN_NEW", "1"}, {"HZ_RUN_INHERITED", "changed"}, {"HZ_RUN_EMPTY", ""}};
    ProgramRun changed = runProgram({env}, changes);
    // The newlines on both sides make this match a whole line, not the tail of a longer name.
    // Changes are appended behind the inherited entries, which is what puts a line before this
    // one.
    EXPECT_NE(changed.out.find("\nHZ_RUN_NEW=1\n"), std::string::npos) << changed.out;
    EXPECT_NE(changed.out.find("\nHZ_RUN_EMPTY=\n"), std::string::npos) << "an empty value is a value";
    EXPECT_NE(changed.out.find("\nHZ_RUN_INHERITED=changed\n"), std::string::npos);
    EXPECT_EQ(changed.out.find("HZ_RUN_INHERITED=yes"), std::string::npos) << "a change replaces, not adds";
    EXPECT_EQ(changed.out.find("HZ_RUN_REMOVED"), std::string::npos);
    if (const char* home = std::getenv("HOME")) {
        // No newline is asked for in front, because HOME may be the first line printed.
        EXPECT_NE(changed.out.find(std::string("HOME=") + home + "\n"), std::string::npos) << "the rest is inherited";
    }

    RunOptions whole;
    // Applied in order: A=1 and B=2 are added, then the second A drops A=1 and appends A=3 behind
    // B=2. Removing C, which was never set, does nothing.
    whole.environment = {{"A", "1"}, {"B", "2"}, {"A", "3"}, {"C", std::nullopt}};
    whole.exactEnvironment = true;
    ProgramRun exact = runProgram({env}, whole);
    // Comparing the whole output also shows that nothing of the test's environment slipped in.
    EXPECT_EQ(exact.out, "B=2\nA=3\n");
    ::unsetenv("HZ_RUN_INHERITED");
    ::unsetenv("HZ_RUN_REMOVED");
}

TEST(RunProgram, TheProgramRunsInTheFolderGiven) {
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string pwd = tool("pwd");
    RunOptions options;
    options.folder = folder.path;
    // The temporary folder may be reached through a symbolic link; `pwd -P` and canonical both
    // resolve it, so the two sides agree.
    EXPECT_EQ(runProgram({pwd, "-P"}, options).out, fs::canonical(folder.path).string() + "\n");
    EXPECT_EQ(runProgram({pwd, "-P"}).out, fs::current_path().string() + "\n");
    // `pwd` itself can be run, so only the change of folder can make this start fail.
    options.folder = folder.path + "/none";
    ProgramRun missing = runProgram({pwd}, options);
    EXPECT_FALSE(missing.started) << "a folder that is not there";
}

TEST(RunProgram, AsAnotherUserItHasThatUsersIdsAndNoOtherGroups) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a program as another user";
    constexpr int nobody = 65534;
    const std::string id = tool("id");
    struct Case {
        const char* name;
        const char* option;
        const char* expected;
    } cases[] = {
        {"user", "-u", "65534\n"},
        {"group", "-g", "65534\n"},
        {"every group", "-G", "65534\n"},
    };
    // The one number serves as user id and group id. `-G` also lists supplementary groups, so it
    // prints the single id only if root's were dropped, which must happen before setuid gives up
    // the right to do so.
    RunOptions asNobody;
    asNobody.asUser = nobody;
    for (const auto& c : cases) {
        ProgramRun run = runProgram({id, c.option}, asNobody);
        ASSERT_TRUE(run.started) << c.name;
        EXPECT_EQ(run.exitStatus, 0) << c.name;
        EXPECT_EQ(run.out, c.expected) << c.name;
    }
    // A user switch goes through forkAsUser, which sets the folder and the standard streams with
    // its own calls; the next two runs cover those.
    asNobody.folder = "/";
    ProgramRun inFolder = runProgram({tool("pwd"), "-P"}, asNobody);
    EXPECT_EQ(inFolder.out, "/\n");
    asNobody.input = "fed";
    ProgramRun withInput = runProgram({tool("cat")}, asNobody);
    EXPECT_EQ(withInput.out, "fed");
}

TEST(RunProgram, AProgramThatCannotBeStartedIsReported) {
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string plain = folder.path + "/plain";
    std::ofstream(plain) << "not a program\n";
    // With no execute bit at all, the exec is refused even to root, so the case holds for whoever
    // runs the test.
    ASSERT_EQ(::chmod(plain.c_str(), 0644), 0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // As root this takes the forked start, where the exec fails in the child and its errno
        // comes back through a pipe. For other users -1 repeats the ordinary start.
        int asUser;
    } cases[] = {
        {"no arguments", {}, -1},
        {"no such file", {folder.path + "/none"}, -1},
        {"not executable", {plain}, -1},
        {"a folder", {folder.path}, -1},
        {"a bare name is no path", {"sh", "-c", "exit 0"}, -1},
        {"no such file, as another user", {folder.path + "/none"}, ::geteuid() == 0 ? 65534 : -1},
    };
    for (const auto& c : cases) {
        RunOptions options;
        options.input = "x";
        options.asUser = c.asUser;
        ProgramRun run = runProgram(c.args, options);
        EXPECT_FALSE(run.started) << c.name;
        EXPECT_FALSE(run.finished) << c.name;
        EXPECT_EQ(run.exitStatus, -1) << c.name;
    }
}

TEST(RunProgram, HowARunEnds) {
    const std::string sh = tool("sh"), sleep = tool("sleep");
    RunOptions shortly;
    shortly.timeoutMs = 200;
    ProgramRun hung = runProgram({sleep, "60"}, shortly);
    EXPECT_TRUE(hung.started);
    EXPECT_FALSE(hung.finished) << "killed at the safety timeout";
    EXPECT_EQ(hung.exitStatus, -1);
    // The status is collected after the kill too, so `signal` is filled in although `finished` is
    // false.
    EXPECT_EQ(hung.signal, SIGKILL);

    // Both outputs reach their end at once, so the read loop is over early and the rest of the 200
    // ms is spent in reap. `exec sleep` keeps the shell's pid, so the kill hits the sleeper
    // itself.
    ProgramRun closedOutput = runProgram({sh, "-c", "exec >&- 2>&-; exec sleep 60"}, shortly);
    EXPECT_FALSE(closedOutput.finished) << "a program that closes its output and lives on";
    EXPECT_EQ(closedOutput.signal, SIGKILL);

    ProgramRun signalled = runProgram({sh, "-c", "printf before; kill -TERM $$"});
    // `finished` means that runProgram did not have to kill it; death by a signal from elsewhere
    // still counts.
    EXPECT_TRUE(signalled.finished);
    EXPECT_EQ(signalled.exitStatus, -1);
    EXPECT_EQ(signalled.signal, SIGTERM);
    EXPECT_EQ(signalled.out, "before");

    // What the program leaves running keeps its output open; the run ends
    // with the program all the same, long before the safety timeout.
    ProgramRun left = runProgram({sh, "-c", "sleep 60 & echo $!; echo err >&2"});
    // The sleeper inherits both pipes, so they never reach their end. A poll slice passes with
    // nothing to read, waitpid finds the shell ended, and what is left in the pipes is read before
    // the loop stops.
    EXPECT_TRUE(left.finished);
    EXPECT_EQ(left.exitStatus, 0);
    EXPECT_EQ(left.err, "err\n");
    const int leftover = std::atoi(left.out.c_str());
    // Must stop the test here: atoi gives 0 when there is no number, and kill with 0 would signal
    // the test's own process group.
    ASSERT_GT(leftover, 1) << left.out;
    EXPECT_EQ(::kill(leftover, SIGKILL), 0);  // ours to end; init reaps it
}

// Whether `signal` is in the mask of /proc/PID/status line `field`.
bool maskHas(const std::string& status, const std::string& field, int signal) {
    size_t at = status.find(field + ":\t");
    if (at == std::string::npos) return true;  // unreadable counts against
    // The mask is 16 hex digits after the colon and tab, and signal n is bit n - 1. Where SIGPIPE
    // is 13, its bit is 0x1000.
    unsigned long long mask = std::stoull(status.substr(at + field.size() + 2, 16), nullptr, 16);
    return (mask >> (signal - 1)) & 1;
}

TEST(RunProgram, TheProgramStartsWithSigpipeAtItsDefaultAndNoSignalBlocked) {
    // A test that ignores or blocks signals must not hand that on.
    struct sigaction ignore {}, old {};
    // An ignored signal stays ignored across an exec, unlike one with a handler, and the signal
    // mask is inherited too; without a reset at the start the program would get both.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old), 0);
    sigset_t blocked, oldMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &oldMask), 0);
    // /proc/self is whichever process opens it, so grep reports its own signal state.
    const std::vector<std::string> show = {tool("grep"), "-E", "^(SigBlk|SigIgn)", "/proc/self/status"};
    // The runs are kept and checked only after the test's own signal state has been put back.
    std::vector<std::pair<const char*, ProgramRun>> runs;
    runs.emplace_back("spawned", runProgram(show));
    RunOptions asNobody;
    asNobody.asUser = 65534;
    if (::geteuid() == 0) runs.emplace_back("as another user", runProgram(show, asNobody));
    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGPIPE, &old, nullptr);
    for (const auto& [name, run] : runs) {
        EXPECT_FALSE(maskHas(run.out, "SigBlk", SIGUSR1)) << name << ": " << run.out;
        EXPECT_FALSE(maskHas(run.out, "SigIgn", SIGPIPE)) << name << ": " << run.out;
    }
}

TEST(StartProgram, RunsBesideTheTestUntilWaitedForOrStopped) {
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string sh = tool("sh"), sleep = tool("sleep");
    const std::string out = folder.path + "/out", err = folder.path + "/err";
    RunOptions options;
    options.folder = folder.path;
    options.environment = {{"HZ_RUN_VALUE", "given"}};
    // One command shows three things: the folder on standard output, the changed variable on
    // standard error, and the exit status.
    pid_t done = startProgram({sh, "-c", "pwd -P; printf \"$HZ_RUN_VALUE\" >&2; exit 3"}, options, out, err);
    ASSERT_GT(done, 0);
    EXPECT_EQ(waitForProgram(done, 30000), 3);
    EXPECT_EQ(readFile(out), fs::canonical(folder.path).string() + "\n");
    EXPECT_EQ(readFile(err), "given");

    pid_t hung = startProgram({sleep, "60"}, {});
    ASSERT_GT(hung, 0);
    EXPECT_EQ(waitForProgram(hung, 200), -1) << "killed when it does not end in time";
    // waitpid would give 0 for a child still running and the pid for one not yet reaped; -1 means
    // there is no such child any more.
    EXPECT_EQ(::waitpid(hung, nullptr, WNOHANG), -1) << "and reaped";

    pid_t ended = startProgram({sh, "-c", "kill -HUP $$"}, {});
    ASSERT_GT(ended, 0);
    // SIGHUP is 1, so this is 129. waitForProgram would answer -1 for the same ending.
    EXPECT_EQ(waitForProgramEnd(ended, 30000), 128 + SIGHUP) << "ended by a signal, as a shell says";

    pid_t stopped = startProgram({sleep, "60"}, {});
    ASSERT_GT(stopped, 0);
    // `sleep` ends on SIGTERM, so the grace time before SIGKILL is not used up.
    stopProgram(stopped);
    EXPECT_EQ(::waitpid(stopped, nullptr, WNOHANG), -1) << "stopped and reaped";

    EXPECT_EQ(startProgram({folder.path + "/none"}, {}), -1);
    // The output file is opened before anything is started, so a bad path leaves no process
    // behind.
    EXPECT_EQ(startProgram({sleep, "0"}, {}, folder.path + "/no/such/folder/out"), -1);
}

TEST(FindOnPath, FindsOnlyExecutableFilesInTheOrderOfThePath) {
    Folder first, second;
    ASSERT_FALSE(first.path.empty());
    ASSERT_FALSE(second.path.empty());
    // The stream is a temporary, closed at the end of its statement. The mode is then set
    // outright, so the umask has no say in it.
    auto make = [](const std::string& path, mode_t mode) {
        std::ofstream(path) << "#!/bin/sh\n";
        ::chmod(path.c_str(), mode);
    };
    make(first.path + "/plain", 0644);
    make(second.path + "/plain", 0755);
    // Mode 0755 passes the execute check, so only the test for a regular file makes the search go
    // on to the second folder.
    ASSERT_EQ(::mkdir((first.path + "/folder").c_str(), 0755), 0);
    make(second.path + "/folder", 0755);
    make(first.path + "/both", 0755);
    make(second.path + "/both", 0755);
    const char* saved = std::getenv("PATH");
    // Copied because setenv may invalidate what getenv returned; from here on `saved` only tells
    // whether PATH was set.
    const std::string oldPath = saved ? saved : "";
    ::setenv("PATH", (first.path + ":" + second.path).c_str(), 1);
    struct Case {
        const char* name;
        std::string expected;
    } cases[] = {
        {"plain", second.path + "/plain"},    // the first is not executable
        {"folder", second.path + "/folder"},  // the first is a folder
        {"both", first.path + "/both"},
        {"none", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(findOnPath(c.name), c.expected) << c.name;
    // A PATH that was unset is removed again rather than set to "", since findOnPath uses its
    // default folders only when there is none.
    if (saved) ::setenv("PATH", oldPath.c_str(), 1);
    else ::unsetenv("PATH");
}

}  // namespace
