// The PC's text console on a terminal or on pipes: the screen hzfont writes
// to and the line it reads at its prompt. Its keys and mouse are keyboard.h
// and mouse_driver.h.
//
// Output is buffered and flushed before every read and at exit; clearing and
// cursor moves are VT100 even into a pipe. Bytes 128-255 become code page 437
// in UTF-8 ("▓" for 178) only on a UTF-8 terminal. On a terminal keys are raw,
// lines use its own editing, and it is restored on every way out (exit,
// SIGINT, SIGTERM, SIGHUP, SIGQUIT); from a pipe lines end at LF.
// At end of input keyWaiting is true and readKey gives Esc (27), leading a
// program back to its prompt, where consoleReadLine then returns false.
#pragma once

#include <cstddef>

void consoleClear();                    // clears the screen, cursor to column 1, line 1
void consoleGoto(int column, int line); // from 1
void consoleWrite(const char* bytes, size_t size);  // console bytes as they stand
void consolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void consoleFlush();

// A line without its end; past `size` - 1 bytes the rest is read and dropped.
// False, with `buffer` empty, only when input ended before anything came.
bool consoleReadLine(char* buffer, size_t size);
