// Which file a name stood for when the text was read, so that Save replaces
// that file and no other: not one another program or a second editor wrote
// meanwhile, nor one swapped for a symbolic link.
//
// Error policy: nothing here prints; a name that leads nowhere is simply
// not present.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>

struct FileIdentity {
    bool known = false;       // taken when the text was read; a text never read checks nothing
    bool present = false;     // the name led to a file
    std::string resolved;     // the file the name leads to, its symbolic links followed
    dev_t device = 0;         // with `inode`: which file it was
    ino_t inode = 0;
    off_t size = 0;           // with `modified`: what it held
    struct timespec modified {};
};

// The file `name` leads to, symbolic links followed, also one that names no
// file yet (that file is the one to create). False, with errno ELOOP, for a
// chain of links that does not end.
bool resolveLinks(const char* name, std::string& target);

// What `name` stands for now. `fd`, when it is open on the file, gives the
// file itself (the one that was read), else the resolved name is asked.
FileIdentity identifyFile(const char* name, int fd = -1);

// Whether `now` is another file than `then`, or the same one written since.
// A file gone since is no change: saving it again loses nothing.
bool fileChanged(const FileIdentity& then, const FileIdentity& now);
