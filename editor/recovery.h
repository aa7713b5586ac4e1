// Keeping the user's text when the editor ends without Save: by Esc or Quit,
// at the end of an input script, or killed by SIGTERM, SIGHUP or SIGINT.
//
// Where: $XDG_STATE_HOME/hz/recovery/NAME-YYYYMMDD-HHMMSS (~/.local/state
// when the variable is unset or not an absolute path), NAME the file's own
// name and the time the local one; "-2", "-3", ... after it when the name
// is taken. The folders are made 0700, the file 0600. When that folder
// cannot take the file, the same name in $TMPDIR (else /tmp). What: the text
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

// A new recovery file filled by `fill` and on the disk, its path in `path`:
// in the recovery folder, else in the spare one. False, with the last
// errno in `error` and `path` empty, when neither took it.
// Async-signal-safe when `fill` is.
bool writeRecoveryFile(char (&path)[recoveryPathSize], FillFile fill, const void* what, int* error);

// The recovery folder, made (0700) where it is missing; empty when no folder
// is known. Async-signal-safe.
const char* makeRecoveryFolder();

// The path a file kept now in `folder` takes at the `attempt`-th try (from
// 1): FOLDER/NAME-YYYYMMDD-HHMMSS, then with "-2", "-3", ... for a name
// taken already; false when it does not fit or the tries are used up.
// Async-signal-safe.
bool recoveryName(char (&path)[recoveryPathSize], const char* folder, int attempt);

// The ending signals now keep the editor's text when it has unsaved changes.
void watchUnsavedText(const EditorState& editor);

// The text needs no keeping any more: a signal now only ends the program.
void markTextSafe();

// Keeps a changed text, once, and says where on standard error. False when
// it had to be kept and could not be.
bool keepUnsavedText(const EditorState& editor);
