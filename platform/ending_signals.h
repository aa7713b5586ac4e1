// The signals that end a program from outside: SIGTERM (a kill, a shutdown),
// SIGHUP (its terminal or session went away) and SIGINT (Ctrl-C in the
// terminal that started it).
//
// catchEndingSignals installs one handler for the three. When one comes, the
// program's action runs once, then the signal is raised again with its
// default action, so that the program ends as the signal says and its parent
// sees which. The action runs in a signal handler, at any moment of the
// program: it must be async-signal-safe (no allocation, no stdio, no locks,
// no locale; whatever it needs prepared beforehand). It runs in the thread
// that called catchEndingSignals: a signal that another thread (a library's)
// takes is passed on to that one.
//
// A stretch of work that must not be cut in the middle, because the action
// reads what it changes (an edit of the text the action keeps), is bracketed
// by holdEndingSignals and releaseEndingSignals: a signal that comes
// meanwhile waits, and is acted on at the release. Holding and releasing
// make no system call; they do not nest.
//
// Error policy: nothing here reports anything; what the program says as it
// ends is its action's to say.
#pragma once

using EndingAction = void (*)(int signal);

void catchEndingSignals(EndingAction action);

void holdEndingSignals();
void releaseEndingSignals();
