// Which file a name stood for when the text was read, so Save replaces that
// file only: not one written meanwhile, nor one swapped for a symbolic link.
// Nothing here prints; a name that leads nowhere is simply not present.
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

// Also for a name with no file yet (the one to create). False, errno ELOOP,
// for a chain of links that does not end.
bool resolveLinks(const char* name, std::string& target);

// An open `fd` names the very file that was read; else the resolved name is asked.
FileIdentity identifyFile(const char* name, int fd = -1);

// Another file, or the same one written since. A file gone since is no
// change: saving it again loses nothing.
bool fileChanged(const FileIdentity& then, const FileIdentity& now);
