// A file that appears whole or not at all: written unnamed (O_TMPFILE) or under
// a temporary name in the target's folder, and named at the end, so a failed
// run never leaves half a file. A device, a pipe and standard output are
// written in place; a symbolic link is followed.
// Order: createOutputFile, writeOutputFile as often as needed, then
// commitOutputFile or discardOutputFile. The first failure's errno is kept and
// later writes are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct OutputFile {
    std::string target;         // the name asked for
    std::string destination;    // the file it becomes, symbolic links followed
    std::string path;           // the temporary name, when `renamed`
    bool renamed = false;       // written under `path`, then renamed to the target
    bool unnamed = false;       // written unnamed (O_TMPFILE) beside the target, linked in at the end
    bool standardOutput = false;
    int fd = -1;
    int error = 0;              // errno of the first failure
    std::vector<uint8_t> pending;  // bytes not yet written
};

// "-" is standard output. False with errno set.
bool createOutputFile(OutputFile& file, const std::string& target);

// Takes the bytes; false once a write has failed.
bool writeOutputFile(OutputFile& file, const uint8_t* bytes, size_t size);

// False with errno set when anything failed; the temporary file is then gone.
bool commitOutputFile(OutputFile& file);

// A file written in place stays.
void discardOutputFile(OutputFile& file);

