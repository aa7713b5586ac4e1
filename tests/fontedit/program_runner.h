// Runs a program with a fixed argument list (no shell), feeds it `input` on
// its standard input, and collects its standard output.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    bool started = false;  // the program could be started
    bool finished = false; // it ended by itself before the safety timeout
    int exitStatus = -1;   // its exit status, -1 when it did not exit normally
    std::string output;    // everything it wrote to standard output
};

// `args[0]` is the program's path and its argument 0. The timeout is only a
// safety net against a program that hangs: after it the program is killed.
// With `asUser` not -1 (the caller being root) the program runs under that
// user and group id.
ProgramRun runProgram(const std::vector<std::string>& args, const std::string& input = "",
                      int timeoutMs = 60000, int asUser = -1);

// The full path of `name` on the PATH, empty when there is none.
std::string findOnPath(const char* name);
