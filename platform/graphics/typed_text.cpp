/*
 * Cuts UTF-8 into characters by their lead bytes and finds the key bytes for each. Both
 * typedCharacters and appendTypedText go through charactersOf: the first returns refused
 * characters too, with count 0, while the second queues just the bytes that count covers. Only
 * appendTypedText passes committed as true, so only it reaches the coder held in beyondTheSet.
 * validUtf8 stands apart: it repairs text and codes nothing.
 */
#include "platform/graphics/typed_text.h"

#include "text/text_encoding.h"

namespace {

// Judges by the lead byte alone. A stray continuation byte, or 0xF8 and above, gives 1, so
// charactersOf still moves on; characterOf checks the bytes that follow.
size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

// 0 for a stray byte, an overlong form, a surrogate or one past U+10FFFF.
size_t wellFormedLength(std::string_view text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    if (p[0] < 0x80) return 1;
    const Utf8Sequence s = readUtf8Sequence(p, text.size());
    return s.length > 0 ? static_cast<size_t>(s.length) : 0;
}

// A character is taken only when Save writes it back as itself: GB2312's box
// drawing shows, and is saved as, the symbols of row A1.
BeyondTheSetCoder beyondTheSet = nullptr;

TypedCharacter characterOf(std::string_view utf8, bool committed) {
    TypedCharacter c{utf8, {0, 0}, 0};
    auto lead = static_cast<unsigned char>(utf8[0]);
    if (lead < 0x80) {
        if (lead >= 0x20 && lead != 0x7F) {
            c.bytes[0] = lead;
            c.count = 1;
        }
        return c;
    }
    const Utf8Sequence s = readUtf8Sequence(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
    // The decoded sequence must fill the slice exactly, else the character keeps count 0.
    if (s.length <= 0 || static_cast<size_t>(s.length) != utf8.size()) return c;
    const uint32_t character = s.character;
    if (!characterComesBack(character)) {
        if (committed && beyondTheSet && beyondTheSet(character, c.bytes)) c.count = 2;
        return c;
    }
    CharacterCode code = codeOfCharacter(character);
    if (code.kind != CodeKind::code) return c;
    c.bytes[0] = code.code.lead;
    c.bytes[1] = code.code.trail;
    c.count = 2;
    return c;
}

std::vector<TypedCharacter> charactersOf(std::string_view utf8, bool committed) {
    std::vector<TypedCharacter> characters;
    for (size_t i = 0; i < utf8.size();) {
        size_t length = sequenceLength(static_cast<unsigned char>(utf8[i]));
        if (i + length > utf8.size()) break;
        characters.push_back(characterOf(utf8.substr(i, length), committed));
        i += length;
    }
    return characters;
}

}  // namespace

std::vector<TypedCharacter> typedCharacters(std::string_view utf8) { return charactersOf(utf8, false); }

void setBeyondTheSetCoder(BeyondTheSetCoder coder) { beyondTheSet = coder; }

void appendTypedText(std::string_view utf8, std::deque<uint8_t>* keys) {
    for (const TypedCharacter& c : charactersOf(utf8, true))
        for (int i = 0; i < c.count; ++i) keys->push_back(c.bytes[i]);
}

std::string validUtf8(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        size_t length = wellFormedLength(text);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // One byte goes per replacement, so good bytes behind a bad lead survive: 0xC3 0x41
            // becomes U+FFFD, then A.
            length = 1;
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}
