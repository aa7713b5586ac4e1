// The editor's start and end, around the command loop. Start-up loads the
// text, then the font (missing, it ends the run before graphics and before any
// file is touched), then catches the ending signals and enters graphics.
// Leaving saves the text when asked, else keeps unsaved text in the recovery
// folder, then reports a print that failed; the end of an input script and
// SIGTERM, SIGHUP or SIGINT keep the text the same way.
// Exit status: 0 ok, 1 a failure, 2 after the usage text, 3 when the input
// script ran out; a signal ends it as that signal does.
#pragma once

int runEditor(int argc, char** argv);
