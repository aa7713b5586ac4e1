// --help and --version, the two options that programs on today's systems
// answer, given alone, with their usage and their version.
//
// Only a command line that is exactly the program and one of these words is
// answered. With anything beside it the word keeps the meaning that the
// program's own rules give it (`hzedit --help x` edits a file named "--help";
// for a batch printer `--help` after other options is an ignored option), so
// no command line that worked before changes meaning.
//
// Error policy: the answer goes to the given stream; when it cannot be
// written (a full disk, a closed pipe), one line on the error stream says so
// and the status is 1, so that a script never takes a lost answer for one.
#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

// The suite's version, as the build sets it.
extern const char* const hzVersion;

struct ProgramAbout {
    const char* name;       // the program's name, as --version gives it
    std::string_view help;  // the --help text, whole lines
};

// When argv is NAME --help or NAME --version: writes the answer ("NAME (hz)
// VERSION" for --version) to `out` and returns the exit status, 0 or 1.
// Otherwise writes nothing and returns nothing.
std::optional<int> answerStandardOption(const ProgramAbout& about, int argc, char* argv[], FILE* out = stdout,
                                        FILE* errors = stderr);
