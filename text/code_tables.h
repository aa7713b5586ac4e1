// The code tables: for every code of the text, the character it is written
// as, and for every character the code it is read as. Not for callers
// outside text/.
#pragma once

#include <iconv.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "text/text_encoding.h"

namespace textDetail {

constexpr int rowCount = lastGb2312Row - firstCell + 1;  // 0xA1..0xF7, the rows iconv fills
static_assert(rowCount == 87, "seven symbol rows, the empty 0xA8..0xAF, 72 hanzi rows");
constexpr int writingRows = lastUserRow - firstCell + 1;  // 0xA1..0xFE, every row a code can be written from

constexpr uint32_t planeSize = 0x10000;  // the characters the reading table holds
constexpr uint32_t lastCharacter = 0x10FFFF;

// What a character beyond ASCII may be: 0x80..0x10FFFF, no surrogate (UTF-8
// holds none). The callers from outside may hand over any number.
constexpr bool isCharacterBeyondAscii(uint32_t c) {
    return c >= 0x80 && c <= lastCharacter && !(c >= 0xD800 && c < 0xE000);
}

// An entry of the reading table: a code as it lies in text (lead in the low
// byte, trail in the high one: never below lowestCode, since both bytes are
// 0x80 or more), or one of these markers.
constexpr uint16_t notAsked = 0;  // iconv is asked at the character's first use
constexpr uint16_t noCode = 1;
constexpr uint16_t droppedCode = 2;
constexpr uint16_t lowestCode = 0x8080;

constexpr uint16_t packCode(uint8_t lead, uint8_t trail) { return static_cast<uint16_t>(lead | trail << 8); }
static_assert(packCode(0x80, 0x80) == lowestCode && lowestCode > droppedCode, "markers lie below every code");

// Built once, at the first conversion of a character beyond ASCII. Writing
// (codes to characters) is filled whole from iconv; reading holds, for every
// character of the Basic Multilingual Plane, what iconv's GB2312 encoder
// gives it: filled for the characters GB2312's codes decode to (each checked
// against the encoder), asked of iconv at first use for any other. Nothing in
// GB2312 lies past U+FFFF; a character there is asked when it is not among
// the last few asked.
struct CodeTables {
    bool ready = false;                          // iconv converts GB2312
    std::string error;                           // why not, when not ready
    // Writing: for each code of rows 0xA1..0xFE, the character it is written
    // as (0: none) and its UTF-8 bytes, the first lowest; rows 0xA9..0xAF
    // hold the symbols they show, rows 0xF8..0xFE the user glyphs.
    uint32_t character[writingRows][cellsPerRow];
    uint32_t utf8[writingRows][cellsPerRow];
    std::atomic<uint16_t> code[planeSize];       // reading: packCode or a marker
    // Reading past U+FFFF (emoji, rare hanzi): the last answers iconv gave,
    // at character % farCacheSize, each as (character + 1) << 16 | entry.
    static constexpr size_t farCacheSize = 256;
    std::atomic<uint64_t> farCode[farCacheSize];
    std::mutex askLock;                          // `encoder` is used by one thread at a time
    iconv_t encoder = reinterpret_cast<iconv_t>(-1);  // UTF-32LE to GB2312

    CodeTables();
};

// The tables, built at the first call and never destroyed: a program may
// still write a text while it ends (the editor's rescue on a signal), after
// static objects are gone.
CodeTables& tables();

// The reading-table entry of a character beyond ASCII.
uint16_t entryOf(CodeTables& t, uint32_t c);

// The packed UTF-8 of a code, 0 when it has no character; `c` its character.
uint32_t writingOf(const CodeTables& t, uint8_t lead, uint8_t trail, uint32_t* c);

// True when the entry is a code that writes back as `c`.
bool comesBack(const CodeTables& t, uint16_t entry, uint32_t c);

}  // namespace textDetail
