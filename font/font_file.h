// The font file and the character codes, shared by every program.
// A font is a headerless array of 32-byte glyphs: 16 rows of 2 bytes, left
// byte first, top bit leftmost, in GB2312 code order (A1..A7, then B0 on).
// openFont first, closeFont last. Nothing here prints or exits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "text/hanzi_code.h"

using GlyphIndex = int16_t;  // glyph number; its byte offset is index * 32

constexpr int glyphRows = 16;
constexpr int glyphColumns = 16;  // pixels a row, in 2 bytes
constexpr int glyphBytes = 32;
static_assert(glyphBytes == glyphRows * glyphColumns / 8, "a glyph is its rows of bits");
constexpr const char* defaultFontName = "CCLIB.16";

constexpr int lastPickableGlyph = 8177;

// b1 * 94 + b2 + 8273 on signed bytes at 16 bits, plus 752 once if negative;
// still negative names no glyph. Inline: the batch printers call it per character.
inline GlyphIndex glyphIndexOf(uint8_t lead, uint8_t trail) {
    // The 16-bit wrap is part of the mapping: leads A1..A8 go negative and are lifted.
    int16_t b1 = static_cast<int8_t>(lead);
    int16_t b2 = static_cast<int8_t>(trail);
    auto index = static_cast<int16_t>(b1 * 94 + b2 + 8273);
    if (index < 0) index = static_cast<int16_t>(index + 752);
    return index;
}

// Lead 0xA9 + g / 94, trail 0xA1 + g % 94.
HanziCode codeOfGlyph(int glyph);

struct GlyphCache;

// Reads go to the file (pread, no map) unless cached, so a file rewritten or cut
// short meanwhile reads fresh or short, never faults. Copies share the cache.
struct FontFile {
    int fd = -1;                  // open descriptor, -1 when closed
    GlyphCache* cache = nullptr;  // glyphs kept between reads; null: none (freed by closeFont)
};

// readWrite (hzfont) never creates or empties the file.
enum class FontAccess { read, readWrite };

// Only an ordinary file is a font: a folder gives EISDIR, a FIFO, device or
// socket ENOENT (a FIFO is never waited on). False with errno set.
bool openFont(FontFile& font, const char* path, FontAccess access = FontAccess::read);
void closeFont(FontFile& font);

// -1 when it cannot be told.
int64_t fontLength(const FontFile& font);

// The low 16 bits of length / 32, signed, as the programs hold it.
int16_t glyphCountOf(int64_t length);

// Returns the bytes copied; 0 for a negative offset or one past the end.
size_t readFontBytes(const FontFile& font, int64_t offset, void* buffer, size_t size);

// Rows the file does not hold in full are left blank. Returns whole rows read.
int readGlyph(const FontFile& font, GlyphIndex index, uint8_t glyph[glyphBytes]);

// Straight to the file; a glyph at the end is appended. False with errno set.
bool writeGlyph(const FontFile& font, GlyphIndex index, const uint8_t glyph[glyphBytes]);

// A font's bytes past these are never read.
constexpr int namableGlyphs = 32768;

// A private snapshot for the batch printers: a glyph costs a memory read and
// later changes to the file never reach it. The owner may rearrange each glyph's
// bytes, as long as a blank glyph stays 32 zero bytes. Keep it in static storage
// (zeroed) so only the pages a font fills are touched.
struct FontCopy {
    static constexpr size_t capacity = size_t{namableGlyphs} * glyphBytes;  // 1 MiB
    size_t size;                // bytes of the file copied, whole rows only
    uint8_t bytes[capacity];    // as copied: zero from `size` on
};

bool copyFont(const FontFile& font, FontCopy& copy);

inline int glyphsHeld(const FontCopy& copy) { return static_cast<int>((copy.size + glyphBytes - 1) / glyphBytes); }

// A negative index names no glyph and reads blank.
inline const uint8_t* copiedGlyph(const FontCopy& copy, GlyphIndex index) {
    static constexpr uint8_t blank[glyphBytes] = {};
    return index >= 0 ? copy.bytes + static_cast<size_t>(index) * glyphBytes : blank;
}

// Looked in order: ".", the program's own folder (the build's fonts), ../share/hz
// from there, then the built-in data folder. One that cannot be told is left out.
std::vector<std::string> fontFolders();

// `name` itself when it holds "/"; else the first folder with that entry (a
// non-file is found too and refused by openFont); empty when none.
std::string findFont(const char* name);

// Falls back to `name`, so the open fails with the user's own name.
std::string locateFont(const char* name);

// For the message after a font found nowhere: ", " between, "." for the current.
std::string fontFoldersText();
