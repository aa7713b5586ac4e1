// Hex digits and lines, for the readers and writers of BDF and .hex. Not for
// callers outside font/.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// 0..15, or -1 for a byte that is no hex digit.
int hexDigitValue(char ch);

// Two upper-case digits.
void appendHexByte(std::string& out, uint8_t byte);

// Takes the next line off `text` (LF or CR LF ends it; the last may have
// none). False when nothing is left.
bool nextLine(std::string_view& text, std::string_view& line);

// "line N: REASON".
std::string lineError(int line, const std::string& reason);
