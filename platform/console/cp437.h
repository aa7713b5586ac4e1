// Code page 437, the character set of the PC's text console.
#pragma once

#include <cstdint>
#include <string>

// The UTF-8 form of byte `b` as code page 437 shows it (178 is "▓").
// Bytes below 128 are themselves.
const char* cp437ToUtf8(uint8_t b);

// Whether standard output is a terminal whose locale speaks UTF-8, so that
// console bytes must be shown through cp437ToUtf8.
bool consoleWantsUtf8();

// Appends `size` console bytes to `out`, turned into UTF-8 when `utf8`.
void appendConsoleBytes(std::string& out, const uint8_t* bytes, size_t size, bool utf8);
