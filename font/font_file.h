// The font file and the character codes, shared by every program.
//
// A font file is a flat array of 32-byte glyphs with no header: glyph i is
// bytes 32i to 32i + 31, 16 rows of 2 bytes, the first byte of a row the left
// 8 pixels, the most significant bit leftmost. Glyphs follow the GB2312 code
// order: rows 0xA1..0xA7 (glyphs 0..657), then the hanzi rows from 0xB0 on.
//
// Order of calls: openFont once at start, readGlyph / readFontBytes as often
// as needed (no cache: a glyph rewritten on disk shows at its next read),
// closeFont at the end. Nothing here prints or exits; results go back to the
// caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using GlyphIndex = int16_t;  // glyph number; its byte offset is index * 32

constexpr int glyphRows = 16;
constexpr int glyphColumns = 16;  // pixels a row, in 2 bytes
constexpr int glyphBytes = 32;
static_assert(glyphBytes == glyphRows * glyphColumns / 8, "a glyph is its rows of bits");
constexpr const char* defaultFontName = "CCLIB.16";

// The highest glyph the editor's pick can name: its lead byte reaches 0xFF.
constexpr int lastPickableGlyph = 8177;

struct HanziCode {
    uint8_t lead;   // first byte in the text
    uint8_t trail;  // second byte
};

// The glyph a two-byte code draws: b1 * 94 + b2 + 8273 of the signed bytes at
// 16 bits, plus 752 once when that is negative. A result that is still
// negative names no glyph.
GlyphIndex glyphIndexOf(uint8_t lead, uint8_t trail);

// The code the editor's glyph pick gives glyph g (0 to lastPickableGlyph):
// lead 0xA9 + g / 94, trail 0xA1 + g % 94.
HanziCode codeOfGlyph(int glyph);

// An open font file. The file is mapped read-only and shared, so a glyph that
// another program rewrites in place is seen at once; bytes past the mapped
// length (the file grew after it was opened) are read from the file itself.
struct FontFile {
    int fd = -1;                    // open descriptor, -1 when closed
    const uint8_t* map = nullptr;   // read-only shared map of the file
    size_t mapSize = 0;             // bytes mapped: the length at open time
};

bool openFont(FontFile& font, const char* path);
void closeFont(FontFile& font);

// The file's length in bytes now, -1 when it cannot be told.
int64_t fontLength(const FontFile& font);

// The glyph count of a font of `length` bytes, as the programs hold it: the
// low 16 bits of length / 32, signed.
int16_t glyphCountOf(int64_t length);

// Copies up to `size` bytes from `offset` into `buffer`; returns how many were
// there. A negative offset, or one at or past the end, gives 0.
size_t readFontBytes(const FontFile& font, int64_t offset, void* buffer, size_t size);

// Reads glyph `index` into `glyph`. Rows the file does not hold in full (a
// glyph at or past the end, a negative index) are left blank. Returns the
// number of whole rows read, 0 to 16.
int readGlyph(const FontFile& font, GlyphIndex index, uint8_t glyph[glyphBytes]);

// Where a program that asks for the font by `name` finds it: `name` itself
// when it is there or is a path (holds a "/"), else the copy installed with
// the running program (the data folder relative to its executable's folder,
// ../share/hz), else the one in the data folder the suite was built for,
// else `name` (whose open then fails with its own name).
std::string locateFont(const char* name);
