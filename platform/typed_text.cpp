/*
 * Cuts UTF-8 into characters by their lead bytes and turns each into key bytes, ASCII directly and
 * the rest through iconv. A character without key bytes keeps a count of 0, so it stays in the
 * list from typedCharacters but adds nothing to the key queue. validUtf8 stands apart: it checks
 * sequences strictly and converts nothing.
 */
#include "platform/typed_text.h"

#include <iconv.h>

#include <cstring>

namespace {

const iconv_t noConverter = reinterpret_cast<iconv_t>(-1);

iconv_t toGb2312() {
    // Opened at the first call and kept for the whole run; its conversion state is shared, so two
    // threads must not convert at once.
    static iconv_t converter = iconv_open("GB2312", "UTF-8");
    return converter;
}

// The length of the UTF-8 sequence a byte begins; 1 for a stray byte.
size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

TypedCharacter characterOf(std::string_view utf8) {
    TypedCharacter c{utf8, {0, 0}, 0};
    auto lead = static_cast<unsigned char>(utf8[0]);
    if (lead < 0x80) {
        if (lead >= 0x20 && lead != 0x7F) {
            c.bytes[0] = lead;
            c.count = 1;
        }
        return c;
    }
    iconv_t converter = toGb2312();
    if (converter == noConverter) return c;
    char in[4], out[8];
    // Fits because sequenceLength never gives more than 4.
    std::memcpy(in, utf8.data(), utf8.size());
    char* inAt = in;
    char* outAt = out;
    size_t inLeft = utf8.size(), outLeft = sizeof out;
    // Puts the shared converter back in its initial state, so a conversion that failed earlier
    // cannot affect this one.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inAt, &inLeft, &outAt, &outLeft) == static_cast<size_t>(-1)) return c;
    // Takes only a two-byte result with both high bits set: U+4E2D (E4 B8 AD) becomes D6 D0.
    if (outAt - out == 2 && (out[0] & 0x80) && (out[1] & 0x80)) {
        c.bytes[0] = static_cast<uint8_t>(out[0]);
        c.bytes[1] = static_cast<uint8_t>(out[1]);
        c.count = 2;
    }
    return c;
}

// The length of the well-formed UTF-8 sequence at the start of `text`, 0 when
// there is none (a stray byte, an overlong form, a surrogate, past U+10FFFF).
size_t wellFormedLength(std::string_view text) {
    auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 < 0x80) return 1;
    size_t length = sequenceLength(b0);
    // The size is checked before the later bytes are read. C0 and C1 could only begin overlong
    // forms, and F5 and up lie past U+10FFFF.
    if (length == 1 || b0 < 0xC2 || b0 > 0xF4 || text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
    auto b1 = static_cast<unsigned char>(text[1]);
    if (b0 == 0xE0 && b1 < 0xA0) return 0;  // overlong
    if (b0 == 0xED && b1 >= 0xA0) return 0;  // surrogate
    if (b0 == 0xF0 && b1 < 0x90) return 0;  // overlong
    if (b0 == 0xF4 && b1 >= 0x90) return 0;  // past U+10FFFF
    return length;
}

}  // namespace

std::vector<TypedCharacter> typedCharacters(std::string_view utf8) {
    std::vector<TypedCharacter> characters;
    for (size_t i = 0; i < utf8.size();) {
        size_t length = sequenceLength(static_cast<unsigned char>(utf8[i]));
        // A sequence cut off by the end of the text is dropped, not kept for the next call.
        if (i + length > utf8.size()) break;
        characters.push_back(characterOf(utf8.substr(i, length)));
        i += length;
    }
    return characters;
}

void appendTypedText(std::string_view utf8, std::deque<uint8_t>* keys) {
    for (const TypedCharacter& c : typedCharacters(utf8))
        for (int i = 0; i < c.count; ++i) keys->push_back(c.bytes[i]);
}

std::string validUtf8(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        size_t length = wellFormedLength(text);
        if (length == 0) {
            // U+FFFD stands for one bad byte and reading resumes at the next, so a cut-off E4 B8
            // gives two of them.
            out += "\xEF\xBF\xBD";
            length = 1;
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}
