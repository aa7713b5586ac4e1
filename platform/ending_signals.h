// SIGTERM, SIGHUP and SIGINT: the program's action runs once, then the signal
// is raised again with its default, so the parent sees how it ended. The
// action runs in a handler at any moment, so it must be async-signal-safe (no
// allocation, stdio, locks or locale), in the thread that called
// catchEndingSignals; other threads pass the signal on to it.
// Work the action reads (an edit of the text it keeps) goes between
// holdEndingSignals and releaseEndingSignals: a signal waits for the release.
// These make no system call and do not nest. Nothing here reports anything.
#pragma once

using EndingAction = void (*)(int signal);

void catchEndingSignals(EndingAction action);

void holdEndingSignals();
void releaseEndingSignals();
