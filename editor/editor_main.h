// The editor's start and end, around the command loop.
//
// Start-up: the usage text without an argument; HZ_ENCODING read; the text
// file loaded (or an empty text; a file that is no ordinary one, or a UTF-8
// text the editor cannot take, ends the program here); the font opened (its
// absence ends the program before graphics and before any file is touched);
// the recovery of unsaved text made ready and the ending signals caught;
// graphics entered, the renderer and the number of text rows chosen by what
// initgraph found; the first screen.
// Leaving: the font closed, graphics left, then the text saved when asked, or
// kept in the recovery folder when it has unsaved changes; then a print that
// did not reach the printer is said. The end of an input script keeps the
// text the same way; so do SIGTERM, SIGHUP and SIGINT at any moment.
//
// Exit status: 0 on success, 1 on a failure (a refused file or setting, no
// font, a save that failed, a print that did not reach the printer, unsaved
// text that could not be kept), 2 after the usage text, 3 when the input
// script ran out; a signal ends it as that signal does.
#pragma once

int runEditor(int argc, char** argv);
