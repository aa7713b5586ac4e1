// Inside the text console: the one input stream that its keyboard and its
// mouse driver share. Programs use console.h, keyboard.h and mouse_driver.h.
//
// Bytes from standard input are decoded (terminal) or taken as they stand
// (pipe) into one queue of key bytes and mouse reports, in the order they
// came. The keyboard takes key bytes from it and the mouse driver reports,
// each the first of its own kind, so neither device loses the other's events.
// Mouse reports are queued only while reporting is on.
#pragma once

#include <cstdint>

#include "platform/console/terminal_input.h"

enum class InputHead { empty, key, mouse };

bool terminalIsTty();  // standard input is a terminal

// Reads what arrives within `waitMs` milliseconds (-1: until something does)
// and queues it. Puts the terminal into single-key mode first.
void terminalPump(int waitMs);

InputHead terminalHead();                  // the kind of the oldest queued event
bool terminalTakeKey(uint8_t& key);        // the oldest queued key byte
bool terminalTakeMouse(MouseReport& report);  // the oldest queued mouse report
bool terminalInputEnded();                 // no more bytes will come

// Switches the terminal's mouse reports (SGR form) on or off.
void terminalMouseReporting(bool on);
