// Keeping the user's text when the editor ends without Save (Esc, Quit, the
// input script's end, SIGTERM, SIGHUP, SIGINT). It goes to
// $XDG_STATE_HOME/hz/recovery/NAME-YYYYMMDD-HHMMSS (~/.local/state if unset or
// relative), local time, "-2", "-3" ... when taken; folders 0700, file 0600,
// and only into a folder that is the user's own. Else a private folder under
// $TMPDIR, then /tmp, then a rescue file beside the text. A kept file is whole
// or absent: the text as Save writes it plus the tail (GB2312 bytes for a
// UTF-8 text with an unmappable code).
// prepareRecovery reads the environment and the time offset up front, since the
// signal path is async-signal-safe and may use only what was prepared;
// keepUnsavedText and a save prepare again so the time is current. Results are
// one line on standard error (we are past graphics or dying); the caller sets
// the status.
#pragma once

#include <climits>
#include <cstddef>

#include "editor/editor_state.h"

constexpr size_t recoveryPathSize = PATH_MAX;

void prepareRecovery(const char* fileName);

// Fills a new, empty recovery file; false with errno set when a write fails.
using FillFile = bool (*)(int fd, const void* what);

// Places passed over are noted as "PLACE: REASON; PLACE: REASON".
struct KeepResult {
    char path[recoveryPathSize] = {};  // where the text now is; empty: nowhere
    char passedOver[4 * recoveryPathSize] = {};
    int error = 0;                     // errno of the last failure
};

// On disk and whole before it takes its name (unnamed or temporary, then
// linked). Places as in the overview, `beside` last. False with `path` empty
// when none took it. Async-signal-safe when `fill` is.
bool writeRecoveryFile(KeepResult& result, FillFile fill, const void* what, const char* beside);

// TARGET.rescue-XXXXXX, else hz-rescue-XXXXXX in its folder; whole or absent.
// False with errno set. Async-signal-safe when `fill` is.
bool writeRescueBeside(char (&path)[recoveryPathSize], const char* target, FillFile fill, const void* what);

// Made 0700 where missing; only when `hz` and `hz/recovery` are the user's and
// closed to group and others, else -1 with why in `result`. Async-signal-safe.
int openRecoveryFolder(KeepResult& result);

// Empty when none is known.
const char* recoveryFolderPath();

// The `attempt`-th name (from 1), with "-2", "-3" ... after the first; false
// when the tries are used up. Async-signal-safe.
bool recoveryEntry(char (&entry)[NAME_MAX + 1], int attempt);

// Returns 0, or the errno why not.
int nameUnnamedIn(int fd, int folder, char (&entry)[NAME_MAX + 1]);

void watchUnsavedText(const EditorState& editor);

// A signal now only ends the program.
void markTextSafe();

// Once; says where on standard error. False when it could not be kept.
bool keepUnsavedText(const EditorState& editor);
