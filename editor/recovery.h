// Keeping the user's text when the editor ends without Save: by Esc or Quit,
// at the end of an input script, or killed by SIGTERM, SIGHUP or SIGINT.
//
// Where: $XDG_STATE_HOME/hz/recovery/NAME-YYYYMMDD-HHMMSS (~/.local/state
// when the variable is unset or not an absolute path), NAME the file's own
// name and the time the local one; "-2", "-3", ... after it when the name
// is taken. The folders are made 0700, the file 0600, and the folder is
// used only when it is the user's own. When it cannot take the file, the
// same name in a private folder made under $TMPDIR, else under /tmp, else a
// rescue file beside the text file. A kept file is whole or absent. What: the text
// as Save would write it (composeText), then the kept tail; a UTF-8 text
// with a code that has no character goes as its GB2312 bytes.
//
// Order of calls: prepareRecovery once the file name is known (it reads the
// environment and the local time's offset, so that nothing of that is needed
// later); watchUnsavedText with the editor's state, which catches the ending
// signals; then markTextSafe once the text needs no keeping (saved, or
// kept), and keepUnsavedText on the ways out without Save. keepUnsavedText
// and a save (saveTextFile, whose safe save may keep the old text here)
// prepare again first, so that what they keep has the local time as it is
// then. The signal's action and everything it calls are async-signal-safe:
// they use what was prepared, system calls and buffers of their own.
//
// Error policy: nothing here draws; keepUnsavedText and the signal's action
// say what they did on standard error, one line, since they run after
// graphics (or as the program dies), and the caller sets the status.
#pragma once

#include <climits>
#include <cstddef>

#include "editor/editor_state.h"

constexpr size_t recoveryPathSize = PATH_MAX;

void prepareRecovery(const char* fileName);

// Fills a new recovery file (open for writing, empty) with what it is to
// hold; false with errno set when a write fails.
using FillFile = bool (*)(int fd, const void* what);

// Where a text was kept, or why not. Every place passed over is noted with
// its reason, as "PLACE: REASON; PLACE: REASON".
struct KeepResult {
    char path[recoveryPathSize] = {};  // where the text now is; empty: nowhere
    char passedOver[4 * recoveryPathSize] = {};
    int error = 0;                     // errno of the last failure
};

// A new kept file, filled by `fill`, on the disk and whole before it takes
// its name (written unnamed, or under a temporary name, then linked). The
// places in turn: the recovery folder when it is the user's own, a private
// folder made under $TMPDIR, one under /tmp, and last, when `beside` names
// a file, a rescue file beside it. False with `path` empty when none took
// it. Async-signal-safe when `fill` is.
bool writeRecoveryFile(KeepResult& result, FillFile fill, const void* what, const char* beside);

// A rescue file beside `target` (TARGET.rescue-XXXXXX, else hz-rescue-XXXXXX
// in its folder), whole or absent, its path in `path`. False with errno set.
// Async-signal-safe when `fill` is.
bool writeRescueBeside(char (&path)[recoveryPathSize], const char* target, FillFile fill, const void* what);

// The recovery folder opened (made 0700 where missing) when `hz` and
// `hz/recovery` belong to the user and are closed to group and others;
// else -1, with why noted in `result`. Async-signal-safe.
int openRecoveryFolder(KeepResult& result);

// The recovery folder's path, as prepared; empty when none is known.
const char* recoveryFolderPath();

// The name a file kept now takes in its folder at the `attempt`-th try
// (from 1): NAME-YYYYMMDD-HHMMSS, then with "-2", "-3", ... for a name
// taken already; false when the tries are used up. Async-signal-safe.
bool recoveryEntry(char (&entry)[NAME_MAX + 1], int attempt);

// Gives the unnamed file `fd` a name of a kept file in `folder`, as
// recoveryEntry names it: 0, or the errno why not.
int nameUnnamedIn(int fd, int folder, char (&entry)[NAME_MAX + 1]);

// The ending signals now keep the editor's text when it has unsaved changes.
void watchUnsavedText(const EditorState& editor);

// The text needs no keeping any more: a signal now only ends the program.
void markTextSafe();

// Keeps a changed text, once, and says where on standard error. False when
// it had to be kept and could not be.
bool keepUnsavedText(const EditorState& editor);
