// Starting a program from a test, and collecting what it does.
//
// A program is started with a fixed argument list, never through a shell:
// args[0] is its path (no PATH search) and its argument 0. It may run in a
// folder of its own, with the test's environment changed or with exactly the
// one given, and, when the test runs as root, as another user.
//
// runProgram runs it to its end: it feeds the given bytes to its standard
// input while reading its standard output and standard error apart (so that
// neither side stalls on a full pipe), and returns how it ended. The timeout
// is only a safety net against a program that hangs: after it the program is
// killed and counts as not finished.
//
// startProgram starts one that runs beside the test (a server, a window),
// its output going to files; waitForProgram and stopProgram end it, by its
// pid only.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Changes to an environment, in order: a name with a value sets it, a name
// without one (std::nullopt) removes it.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct RunOptions {
    std::optional<std::string> input;  // bytes on standard input, closed after them; none: /dev/null
    std::string folder;                // working folder; empty keeps the test's own
    EnvironmentChanges environment;    // changes to the test's environment...
    bool exactEnvironment = false;     // ...or, when set, the whole of the program's
    int asUser = -1;                   // user and group id to run as (the test being root); -1 keeps ours
    int timeoutMs = 60000;             // runProgram only: the safety net
};

struct ProgramRun {
    bool started = false;   // the program could be started
    bool finished = false;  // it ended by itself before the safety timeout
    int exitStatus = -1;    // its exit status, -1 when it did not exit normally
    int signal = 0;         // the signal that ended it, 0 when none did
    std::string out;        // everything it wrote to standard output
    std::string err;        // everything it wrote to standard error
};

ProgramRun runProgram(const std::vector<std::string>& args, const RunOptions& options = {});

// What the tests compare of a run: how it ended and what it wrote.
struct RunResult {
    int status = -1;  // exit status; 128 + the signal when one ended it, as a shell says; -1: not started
    std::string out;  // standard output
    std::string err;  // standard error
};

RunResult resultOf(const ProgramRun& run);

// Starts the program with standard input /dev/null and its standard output
// and standard error written to the files named (created or emptied); the
// options' input and timeout are not used. Returns its pid, -1 when it
// could not be started.
pid_t startProgram(const std::vector<std::string>& args, const RunOptions& options,
                   const std::string& outFile = "/dev/null", const std::string& errFile = "/dev/null");

// Waits at most `timeoutMs` for a started program to end; returns its exit
// status, or -1 when it had to be killed or did not exit normally.
int waitForProgram(pid_t pid, int timeoutMs);

// The same, with the ending as RunResult says it: the exit status, or 128 +
// the signal that ended it; -1 when it had to be killed.
int waitForProgramEnd(pid_t pid, int timeoutMs);

// Asks a started program to end (SIGTERM), and kills it when it has not
// within a few seconds.
void stopProgram(pid_t pid);

// The full path of the executable `name` on the PATH, empty when there is none.
std::string findOnPath(const std::string& name);
