/*
 * Turns a line typed at the prompt into a glyph number by trying three readings in turn: a
 * hexadecimal code, a single character, then a decimal number. The first that fits wins, so their
 * order decides what an ambiguous line means.
 */
#include "fontedit/glyph_answer.h"

#include <cstdlib>
#include <cstring>

#include "font/font_file.h"

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool isFontCode(uint8_t lead, uint8_t trail) { return lead >= 0xA1 && trail >= 0xA1 && glyphIndexOf(lead, trail) >= 0; }

bool codeInHex(const char* line, uint8_t& lead, uint8_t& trail) {
    if (std::strlen(line) != 4) return false;
    int digits[4];
    for (int i = 0; i < 4; ++i)
        if ((digits[i] = hexValue(line[i])) < 0) return false;
    lead = static_cast<uint8_t>(digits[0] << 4 | digits[1]);
    trail = static_cast<uint8_t>(digits[2] << 4 | digits[3]);
    return isFontCode(lead, trail);
}

GlyphAnswer ofCode(uint8_t lead, uint8_t trail) { return {glyphIndexOf(lead, trail) + 1L, 0}; }

}  // namespace

GlyphAnswer glyphAnswerOf(const char* line, EncodingMode mode) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(line);
    const size_t length = std::strlen(line);
    uint8_t lead = 0, trail = 0;
    // A four-digit number cannot be mistaken for a code: 9999 has the lead byte 99, below A1, so
    // it falls through and is read as decimal.
    if (codeInHex(line, lead, trail)) return ofCode(lead, trail);
    if (length >= 2 && bytes[0] >= 0x80) {
        // In automatic mode UTF-8 goes first, so two bytes valid in both encodings are taken as
        // UTF-8.
        if (mode != EncodingMode::gb2312) {
            const Utf8Sequence one = readUtf8Sequence(bytes, length);
            if (one.length > 0 && static_cast<size_t>(one.length) == length) {
                const CharacterCode code = codeOfCharacter(one.character);
                if (code.kind == CodeKind::code && isFontCode(code.code.lead, code.code.trail))
                    return ofCode(code.code.lead, code.code.trail);
                // Returning here keeps the character from reaching strtol, which would give 0 and
                // end the run.
                return {-1, one.character};
            }
        }
        // GB2312 bytes, as a text read byte for byte gives them.
        if (mode != EncodingMode::utf8 && length == 2 && isFontCode(bytes[0], bytes[1])) return ofCode(bytes[0], bytes[1]);
    }
    // strtol reads exactly that form, saturating at the ends of long.
    return {std::strtol(line, nullptr, 10), 0};
}
