// Writing a file so that it is never damaged and its new bytes never lost.
//
// The new file is written unnamed (O_TMPFILE) in the target's folder, or
// under a short temporary name (".hz-XXXXXX") where the file system has no
// unnamed files, so names up to the system's limit save; only once it is
// whole, with the old file's owner and permissions, and on the disk, does it
// take the target's name. On its way over an existing file it is named for a
// moment in the recovery folder where that lies on the same file system, so a
// kill at that moment leaves nothing beside the user's file. A file with
// several hard links is written in place instead, after its old bytes are
// kept in the recovery folder, so that every link sees the new bytes. A
// symbolic link is followed, also one that names no file yet (that file is
// created). A file that is not the one read (changed, swapped, or another
// link) is never replaced. When anything fails, the bytes go into a rescue
// file: beside the target, else under a short name there, else where kept
// texts go (recovery.h); the outcome says where, and why.
//
// Error policy: nothing here draws or prints; the caller reports.
#pragma once

#include <cstddef>
#include <string>

#include "editor/file_identity.h"

// What to write: `fill` writes it all to a descriptor (false with errno set
// when a write fails); `size` is how many bytes that is.
struct FileContent {
    bool (*fill)(int fd, const void* what);
    const void* what;
    size_t size;
};

struct SaveOutcome {
    bool saved = false;        // the file now holds the text, or an empty text needed no writing
    std::string reason;        // why not, when not saved
    std::string rescueName;    // where the text was kept instead; empty if nowhere
    std::string rescueReason;  // why it could not be kept, when rescueName is empty
    std::string oldTextKept;   // a file written in place: where its old bytes were kept
    bool changed = false;      // not saved because the file changed since it was read
};

// Writes `what` to the file `name` stands for, as above, when that file is
// still the one `expected` says was read (no check when it is null);
// otherwise it is left alone and `what` is kept as an unsaved text is.
void saveSafely(const char* name, const FileContent& what, const FileIdentity* expected, SaveOutcome& outcome);

// Leaves the file as it is and keeps `what` in a rescue file, `reason` being
// why it was not saved.
void keepInRescue(const char* name, const FileContent& what, const std::string& reason, SaveOutcome& outcome);
