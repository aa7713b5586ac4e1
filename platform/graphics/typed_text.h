// Text typed through the system's text input (UTF-8, from the keyboard
// layout or an input method) as the DOS key bytes the editor reads: an ASCII
// character as its byte, a character GB2312 holds as its two bytes, lead byte
// first (a user glyph's Private Use Area character as its code); anything
// else (but what the program's coder takes, below), and control characters
// (which come as key presses), dropped. The codes come from
// text/text_encoding.h, as when a file is read.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

void appendTypedText(std::string_view utf8, std::deque<uint8_t>* keys);

// How a typed character beyond the GB2312 set gets its two key bytes: the
// program's own answer (the editor gives it a code of the text's own), false
// when it has none, and the character does nothing. Without one, such a
// character does nothing. Asked for committed text only, never for what an
// input method is still composing.
using BeyondTheSetCoder = bool (*)(uint32_t character, uint8_t bytes[2]);
void setBeyondTheSetCoder(BeyondTheSetCoder coder);

// One character of typed text and what the editor would take of it: its
// byte (count 1), its two GB2312 bytes (count 2), or nothing (count 0: a
// control character, a character GB2312 lacks or one it would not give back).
struct TypedCharacter {
    std::string_view utf8;  // the character's own bytes
    uint8_t bytes[2];       // lead byte first
    int count;
};
// The characters of `utf8` in order; a sequence cut short at the end is left out.
std::vector<TypedCharacter> typedCharacters(std::string_view utf8);

// `text` with every byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD.
std::string validUtf8(std::string_view text);
