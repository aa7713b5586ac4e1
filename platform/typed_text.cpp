#include "platform/typed_text.h"

#include <iconv.h>

#include <cstring>

namespace {

const iconv_t noConverter = reinterpret_cast<iconv_t>(-1);

iconv_t toGb2312() {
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

void appendCharacter(std::string_view utf8, std::deque<uint8_t>* keys) {
    auto lead = static_cast<unsigned char>(utf8[0]);
    if (lead < 0x80) {
        if (lead >= 0x20 && lead != 0x7F) keys->push_back(lead);
        return;
    }
    iconv_t converter = toGb2312();
    if (converter == noConverter) return;
    char in[4], out[8];
    std::memcpy(in, utf8.data(), utf8.size());
    char* inAt = in;
    char* outAt = out;
    size_t inLeft = utf8.size(), outLeft = sizeof out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inAt, &inLeft, &outAt, &outLeft) == static_cast<size_t>(-1)) return;
    if (outAt - out == 2 && (out[0] & 0x80) && (out[1] & 0x80)) {
        keys->push_back(static_cast<uint8_t>(out[0]));
        keys->push_back(static_cast<uint8_t>(out[1]));
    }
}

}  // namespace

void appendTypedText(std::string_view utf8, std::deque<uint8_t>* keys) {
    for (size_t i = 0; i < utf8.size();) {
        size_t length = sequenceLength(static_cast<unsigned char>(utf8[i]));
        if (i + length > utf8.size()) break;
        appendCharacter(utf8.substr(i, length), keys);
        i += length;
    }
}
