#include "text/code_tables.h"

#include <cstdio>
#include <cstring>

#include "text/text_internal.h"

namespace textDetail {

CodeTables::CodeTables() {
    std::memset(character, 0, sizeof character);
    std::memset(utf8, 0, sizeof utf8);
    std::memset(code, 0, sizeof code);
    for (uint32_t c = userGlyphBase; c <= lastUserCharacter; ++c) {
        uint32_t k = c - userGlyphBase;
        int row = firstUserRow - firstCell + static_cast<int>(k / cellsPerRow), cell = static_cast<int>(k % cellsPerRow);
        code[c] = packCode(static_cast<uint8_t>(firstCell + row), static_cast<uint8_t>(firstCell + cell));
        character[row][cell] = c;
        utf8[row][cell] = packUtf8(c);
    }

    // The GB2312 set, each code as GB18030 reads it: so A1A4 is U+00B7 and
    // A1AA U+2014, as Chinese writers, Windows and the browsers read them.
    for (int row = 0; row < rowCount; ++row)
        for (int cell = 0; cell < cellsPerRow; ++cell) {
            auto lead = static_cast<uint8_t>(firstCell + row), trail = static_cast<uint8_t>(firstCell + cell);
            if (!inGb2312Set(lead, trail)) continue;
            uint32_t c = gb18030TwoByteCharacter(lead, trail);
            character[row][cell] = c;
            utf8[row][cell] = packUtf8(c);
            code[c] = packCode(lead, trail);
        }

    // Leads 0xA9..0xAF show the glyphs of 0xA1..0xA7 (a symbol picked in the
    // glyph strip): a code there is written as what it shows.
    for (int row = firstMirrorRow - firstCell; row <= lastMirrorRow - firstCell; ++row)
        for (int cell = 0; cell < cellsPerRow; ++cell) {
            character[row][cell] = character[row - mirrorOffset][cell];
            utf8[row][cell] = utf8[row - mirrorOffset][cell];
        }
}

uint32_t gb18030FourByteCharacter(int64_t n) {
    if (n >= gb18030FirstFarNumber) return n - gb18030FirstFarNumber <= lastCharacter - planeSize ? static_cast<uint32_t>(n - gb18030FirstFarNumber + planeSize) : 0;
    if (n < 0) return 0;
    // The last run that starts at n or before it.
    size_t low = 0, high = gb18030FourByteRunCount;
    while (high - low > 1) {
        size_t middle = (low + high) / 2;
        if (gb18030FourByteRuns[3 * middle] <= n) low = middle;
        else high = middle;
    }
    const uint32_t* run = &gb18030FourByteRuns[3 * low];
    if (n < run[0] || n >= static_cast<int64_t>(run[0]) + run[2]) return 0;
    return run[1] + static_cast<uint32_t>(n - run[0]);
}

CodeTables& tables() {
    static CodeTables* const built = new CodeTables;
    return *built;
}

// The packed UTF-8 of a code, 0 when it has no character; `c` its character.
uint32_t writingOf(const CodeTables& t, uint8_t lead, uint8_t trail, uint32_t* c) {
    unsigned row = lead - firstCell, cell = trail - firstCell;
    if (row >= writingRows || cell >= cellsPerRow) return 0;
    if (c) *c = t.character[row][cell];
    return t.utf8[row][cell];
}

bool comesBack(const CodeTables& t, uint16_t entry, uint32_t c) {
    if (entry < lowestCode) return false;
    uint32_t back = 0;
    writingOf(t, static_cast<uint8_t>(entry), static_cast<uint8_t>(entry >> 8), &back);
    return back == c;
}

}  // namespace textDetail

using namespace textDetail;

// ---- Single characters ----

CharacterCode codeOfCharacter(uint32_t character) {
    if (!isCharacterBeyondAscii(character)) return {CodeKind::none, {}};
    uint16_t entry = entryOf(tables(), character);
    if (entry < lowestCode) return {CodeKind::none, {}};
    return {CodeKind::code, {static_cast<uint8_t>(entry), static_cast<uint8_t>(entry >> 8)}};
}

const uint16_t* characterCodes() {
    static_assert(codedCharacters == planeSize);
    return tables().code;
}

uint32_t characterOfCode(uint8_t lead, uint8_t trail) {
    uint32_t c = 0;
    writingOf(tables(), lead, trail, &c);
    return c;
}

bool characterComesBack(uint32_t character) {
    if (!isCharacterBeyondAscii(character)) return false;
    const CodeTables& t = tables();
    return comesBack(t, entryOf(t, character), character);
}

void buildCodeTables() { tables(); }

std::string characterName(uint32_t character) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character));
    return name;
}
