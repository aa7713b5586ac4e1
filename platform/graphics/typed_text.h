// Typed UTF-8 (keyboard layout or input method) as the DOS key bytes the editor
// reads: ASCII as its byte, a GB2312 character as its two bytes, lead first (a
// user glyph's Private Use Area character as its code). Control characters come
// as key presses and are dropped here, as is anything else the coder refuses.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

void appendTypedText(std::string_view utf8, std::deque<uint8_t>* keys);

// Gives a character beyond GB2312 its two key bytes (the editor: a code of the
// text's own); false, or no coder, drops it. Asked only for committed text.
using BeyondTheSetCoder = bool (*)(uint32_t character, uint8_t bytes[2]);
void setBeyondTheSetCoder(BeyondTheSetCoder coder);

// Count 0: a control character, one GB2312 lacks, or one it would not give back.
struct TypedCharacter {
    std::string_view utf8;  // the character's own bytes
    uint8_t bytes[2];       // lead byte first
    int count;
};
// A sequence cut short at the end is left out.
std::vector<TypedCharacter> typedCharacters(std::string_view utf8);

// Each byte outside a well-formed UTF-8 sequence becomes U+FFFD.
std::string validUtf8(std::string_view text);
