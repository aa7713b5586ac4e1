// A file that appears whole or not at all: written unnamed in the target's
// folder where the file system allows it (O_TMPFILE), else under a temporary
// name there, and given the target's name at the end, so that a failed or
// interrupted run never leaves half a file under the name asked for, nor
// (unnamed) any file at all. A target that is no regular file (a device, a pipe) is written in
// place, and so is standard output; a symbolic link is followed.
//
// Order of calls: createOutputFile; writeOutputFile as often as needed (the
// bytes are gathered and written in large pieces); commitOutputFile, or
// discardOutputFile to remove what was written. Failures come back with
// errno; the first one is kept and every later write is dropped.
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

// Opens `target` for writing; "-" is standard output. Returns false with
// errno set.
bool createOutputFile(OutputFile& file, const std::string& target);

// Takes the bytes; false once a write has failed.
bool writeOutputFile(OutputFile& file, const uint8_t* bytes, size_t size);

// Writes what is left, closes, and puts the file under its name. Returns
// false with errno set when anything failed; the temporary file is then gone.
bool commitOutputFile(OutputFile& file);

// Closes and removes the temporary file (a file written in place stays).
void discardOutputFile(OutputFile& file);

