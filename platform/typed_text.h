// Text typed through the system's text input (UTF-8, from the keyboard
// layout or an input method) as the DOS key bytes the editor reads: an ASCII
// character as its byte, a character GB2312 holds as its two bytes, lead byte
// first; anything else, and control characters (which come as key presses),
// dropped.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>

void appendTypedText(std::string_view utf8, std::deque<uint8_t>* keys);
