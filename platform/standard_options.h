// --help and --version, answered only when given alone, so no command line
// that worked before changes meaning (`hzedit --help x` edits "--help"). An
// answer that cannot be written (full disk, closed pipe) gives one line on the
// error stream and status 1, so a script never takes a lost answer for one.
#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

extern const char* const hzVersion;

struct ProgramAbout {
    const char* name;       // the program's name, as --version gives it
    std::string_view help;  // the --help text, whole lines
};

// --version answers "NAME (hz) VERSION". Returns the exit status (0 or 1), or
// nothing, having written nothing, for any other command line.
std::optional<int> answerStandardOption(const ProgramAbout& about, int argc, char* argv[], FILE* out = stdout,
                                        FILE* errors = stderr);
