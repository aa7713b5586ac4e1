// Whether an output would land on one of the program's own inputs: the same
// file (device and inode), whatever names lead there. One check for every
// program: the batch printers' output against the text and the font,
// hzpage's PDF and each PNG page against the stream, the editor's
// HZ_PRINTER and HZ_SCREEN_DUMP against the text file and the font.
//
// Error policy: a question only; the caller reports "NAME: Output would
// overwrite an input".
#pragma once

#include <sys/stat.h>

#include <initializer_list>

bool sameFile(const struct stat& a, const struct stat& b);

// Whether the file `output` (an existing one, its symbolic links followed)
// is one of the files open as `inputs` or named by `inputPaths`. Negative
// descriptors and null or empty names are skipped; an output that does not
// exist yet is no input.
bool outputIsAnInput(const char* output, std::initializer_list<int> inputs,
                     std::initializer_list<const char*> inputPaths = {});

// The same for an output found already.
bool outputIsAnInput(const struct stat& output, std::initializer_list<int> inputs,
                     std::initializer_list<const char*> inputPaths = {});
