// The PC's text console, on a terminal or on pipes: the screen hzfont writes
// to and the line it reads at its prompt. The keyboard and the mouse driver
// of the same console are keyboard.h and mouse_driver.h, in this library.
//
// Output goes through one buffer, flushed before every read and at the end
// of the program. Bytes are shown in code page 437: on a terminal with a
// UTF-8 locale bytes 128 to 255 are written as their UTF-8 characters (178
// as "▓"); to a pipe or a file every byte passes as it is. Clearing and
// cursor placement are VT100 sequences, wherever the output goes.
//
// With standard input a terminal, keys are read raw and without echo and a
// line in the terminal's own line editing with echo; the terminal is given
// back as it was found when the program ends in any way (normal end, exit,
// SIGINT, SIGTERM, SIGHUP, SIGQUIT). With standard input not a terminal, key
// bytes are read as they stand and a line is read up to LF.
//
// At the end of input, keyWaiting says yes and readKey gives Esc (27), so a
// program waiting for keys is led back to its prompt, and consoleReadLine
// then says that nothing more comes.
#pragma once

#include <cstddef>

void consoleClear();                    // clears the screen, cursor to column 1, line 1
void consoleGoto(int column, int line); // from 1
void consoleWrite(const char* bytes, size_t size);  // console bytes as they stand
void consolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void consoleFlush();

// Reads one line into `buffer` without its line end. A line longer than
// `size` - 1 bytes is cut there and the rest of it is read and dropped.
// Returns false, with `buffer` empty, when the input has ended and nothing
// was read.
bool consoleReadLine(char* buffer, size_t size);
