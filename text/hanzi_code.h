// A text's two-byte codes, as the whole suite holds them: a high lead byte,
// then a trail byte; GB2312's rows and cells, mirrored symbol rows, user rows.
#pragma once

#include <cstdint>

struct HanziCode {
    uint8_t lead;   // first byte in the text
    uint8_t trail;  // second byte
};

constexpr int cellsPerRow = 94;               // trail bytes 0xA1..0xFE
constexpr uint8_t firstCell = 0xA1;           // the first lead or trail byte of a GB2312 code
constexpr uint8_t lastCell = 0xFE;
constexpr uint8_t lastGb2312Row = 0xF7;       // the last hanzi row
constexpr uint8_t firstMirrorRow = 0xA9;      // leads 0xA9..0xAF show the symbols of 0xA1..0xA7
constexpr uint8_t lastMirrorRow = 0xAF;
constexpr uint8_t mirrorOffset = 8;
constexpr uint8_t firstUserRow = 0xF8;        // user glyphs, past the last hanzi row
constexpr uint8_t lastUserRow = 0xFE;
constexpr uint32_t userGlyphBase = 0xE234;    // the character of code F8A1
constexpr uint32_t lastUserCharacter = userGlyphBase + (lastUserRow - firstUserRow + 1) * cellsPerRow - 1;
static_assert(lastCell - firstCell + 1 == cellsPerRow, "a row holds 94 cells");
static_assert(lastMirrorRow - mirrorOffset == 0xA7, "the mirrored rows are the seven symbol rows");
static_assert(lastUserCharacter == 0xE4C5 && lastUserCharacter < 0xF900,
              "the user glyphs stay inside the Private Use Area");
