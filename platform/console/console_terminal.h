// Inside the text console (programs use console.h, keyboard.h and
// mouse_driver.h): one queue of key bytes and mouse reports in arrival order.
// Each device takes the first event of its own kind, so neither loses the
// other's. Mouse reports are queued only while reporting is on.
#pragma once

#include <cstdint>

#include "platform/console/terminal_input.h"

enum class InputHead { empty, key, mouse };

bool terminalIsTty();  // standard input is a terminal

// Queues what arrives within `waitMs` ms (-1: waits), in single-key mode.
void terminalPump(int waitMs);

InputHead terminalHead();                  // the kind of the oldest queued event
bool terminalTakeKey(uint8_t& key);        // the oldest queued key byte
bool terminalTakeMouse(MouseReport& report);  // the oldest queued mouse report
bool terminalInputEnded();                 // no more bytes will come

// Switches the terminal's mouse reports (SGR form) on or off.
void terminalMouseReporting(bool on);
