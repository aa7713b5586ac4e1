// The editor's start and end, around the command loop.
//
// Start-up: the usage text without an argument; the text file loaded (or an
// empty text); the font opened (its absence ends the program before graphics
// and before any file is touched); graphics entered, the renderer and the
// number of text rows chosen by what initgraph found; the first screen.
// Leaving: the font closed, graphics left, then the text saved when asked.
//
// Exit status: 0 on success, 1 on a failure (no font, a save that failed),
// 2 after the usage text.
#pragma once

int runEditor(int argc, char** argv);
