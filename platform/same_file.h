// Whether an output would land on one of the program's own inputs: the same
// device and inode, whatever names lead there. One check for every program.
// A question only; the caller reports "NAME: Output would overwrite an input".
#pragma once

#include <sys/stat.h>

#include <initializer_list>

bool sameFile(const struct stat& a, const struct stat& b);

// Links are followed; negative descriptors and null or empty names are
// skipped; an output that does not exist yet is no input.
bool outputIsAnInput(const char* output, std::initializer_list<int> inputs,
                     std::initializer_list<const char*> inputPaths = {});

// For an output already stat'ed.
bool outputIsAnInput(const struct stat& output, std::initializer_list<int> inputs,
                     std::initializer_list<const char*> inputPaths = {});
