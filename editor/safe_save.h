// Writing a file so it is never damaged and its new bytes never lost. The new
// file is written unnamed (O_TMPFILE) in the target's folder, or as ".hz-XXXXXX"
// where unnamed files are missing (short, so long names still save); it takes
// the name only when whole, with the old owner and mode, and on disk. Over an
// existing file it is named a moment in the recovery folder when on the same
// file system, so a kill then leaves nothing beside the user's file. A file with
// several hard links is written in place, its old bytes kept first, so every
// link sees the change. Symlinks are followed, even dangling ones. A file that
// is not the one read is never replaced. On failure the bytes go to a rescue
// file (beside, then a short name there, then recovery.h's places); the outcome
// says where and why. Nothing here draws or prints.
#pragma once

#include <cstddef>
#include <string>

#include "editor/file_identity.h"

// `fill` writes it all (false with errno set on a failed write); `size` bytes.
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

// Only while the file is still the one `expected` says was read (null: no
// check); otherwise it is left alone and `what` kept as an unsaved text is.
void saveSafely(const char* name, const FileContent& what, const FileIdentity* expected, SaveOutcome& outcome);

// `reason` says why it was not saved.
void keepInRescue(const char* name, const FileContent& what, const std::string& reason, SaveOutcome& outcome);
