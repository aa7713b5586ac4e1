// The font file and the character codes, shared by every program.
//
// A font file is a flat array of 32-byte glyphs with no header: glyph i is
// bytes 32i to 32i + 31, 16 rows of 2 bytes, the first byte of a row the left
// 8 pixels, the most significant bit leftmost. Glyphs follow the GB2312 code
// order: rows 0xA1..0xA7 (glyphs 0..657), then the hanzi rows from 0xB0 on.
//
// Order of calls: openFont once at start, readGlyph / readFontBytes (and
// writeGlyph, for the font editor) as often as needed (with no cache a glyph
// rewritten on disk shows at its next read; glyph_cache.h keeps glyphs
// between turns), or copyFont once and copiedGlyph as often as needed;
// closeFont at the end.
// Nothing here prints or exits; results go back to the caller.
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

// The highest glyph the editor's pick can name: its lead byte reaches 0xFF.
constexpr int lastPickableGlyph = 8177;

// The glyph a two-byte code draws: b1 * 94 + b2 + 8273 of the signed bytes at
// 16 bits, plus 752 once when that is negative. A result that is still
// negative names no glyph. Inline: the batch printers call it once a
// character.
inline GlyphIndex glyphIndexOf(uint8_t lead, uint8_t trail) {
    // The 16-bit wrap-around of the original arithmetic is part of the mapping:
    // lead bytes 0xA1..0xA8 land below zero and are lifted by one row block.
    int16_t b1 = static_cast<int8_t>(lead);
    int16_t b2 = static_cast<int8_t>(trail);
    auto index = static_cast<int16_t>(b1 * 94 + b2 + 8273);
    if (index < 0) index = static_cast<int16_t>(index + 752);
    return index;
}

// The code the editor's glyph pick gives glyph g (0 to lastPickableGlyph):
// lead 0xA9 + g / 94, trail 0xA1 + g % 94.
HanziCode codeOfGlyph(int glyph);

struct GlyphCache;

// An open font file. Every read goes to the file itself (pread), with no map,
// unless the font was given a cache (glyph_cache.h), which is checked against
// the file once a turn: a glyph that another program rewrites shows at its
// next read, or its first after the next check, and a file cut short while it
// is open reads short, never faults. Copies of the record share the cache.
struct FontFile {
    int fd = -1;                  // open descriptor, -1 when closed
    GlyphCache* cache = nullptr;  // glyphs kept between reads; null: none (freed by closeFont)
};

// How a font is opened: for reading, or for reading and writing its glyphs
// (hzfont), which never creates or empties the file.
enum class FontAccess { read, readWrite };

// Opens the font at `path`. Only an ordinary file is a font: a folder, a
// FIFO, a device or a socket is refused as a missing file is, with errno
// EISDIR for a folder and ENOENT for the others (a FIFO is never waited on).
// Returns false with errno set; the font is then closed.
bool openFont(FontFile& font, const char* path, FontAccess access = FontAccess::read);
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

// Writes the 32 bytes of glyph `index` at index * 32, straight to the file
// (a font opened FontAccess::readWrite); a glyph at the end is appended.
// Returns false with errno set when they did not all get there.
bool writeGlyph(const FontFile& font, GlyphIndex index, const uint8_t glyph[glyphBytes]);

// Every glyph a GlyphIndex can name, 0 to 32767: a font's bytes past them are
// never read.
constexpr int namableGlyphs = 32768;

// A private copy of a font's glyphs, taken once, for a program that reads
// very many glyphs and needs none changed during its run (the batch
// printers): a glyph then costs a memory read, and nothing another program
// does to the file afterwards reaches the copy. Glyphs the file did not hold
// in full read as blank rows, as readGlyph gives them.
//
// The copy is the program's own: it may rearrange the 32 bytes of each glyph
// into the form it draws from (`glyphsHeld` of them), as long as a blank
// glyph stays 32 zero bytes, which every glyph past them is.
//
// Hold it in static storage, which starts out zero: only the pages a font
// fills are ever touched.
struct FontCopy {
    static constexpr size_t capacity = size_t{namableGlyphs} * glyphBytes;  // 1 MiB
    size_t size;                // bytes of the file copied, whole rows only
    uint8_t bytes[capacity];    // as copied: zero from `size` on
};

// Copies the font, up to its first `namableGlyphs` glyphs. Returns false with
// errno set when the file cannot be read.
bool copyFont(const FontFile& font, FontCopy& copy);

// Glyphs of the copy that hold any of the file's bytes.
inline int glyphsHeld(const FontCopy& copy) { return static_cast<int>((copy.size + glyphBytes - 1) / glyphBytes); }

// The 32 bytes of glyph `index` in the copy; a negative index names no glyph
// and reads blank.
inline const uint8_t* copiedGlyph(const FontCopy& copy, GlyphIndex index) {
    static constexpr uint8_t blank[glyphBytes] = {};
    return index >= 0 ? copy.bytes + static_cast<size_t>(index) * glyphBytes : blank;
}

// The folders a font given by its plain name is looked for in, in this
// order: the current folder ("."), the running program's own folder (where
// the build puts the fonts), the data folder relative to it (../share/hz, an
// installation wherever it is), the data folder the suite was built for.
// A folder the system cannot tell (the program's, without /proc) is left out.
std::vector<std::string> fontFolders();

// Where the font `name` is: `name` itself when it is a path (holds a "/"),
// else the first of fontFolders that holds an entry of that name (an entry
// that is no ordinary file is found too, and refused by openFont); empty when
// none does.
std::string findFont(const char* name);

// What a program opens for the font `name`: findFont's answer, or `name`
// itself when there is none (its open then fails with its own name).
std::string locateFont(const char* name);

// The folders of fontFolders as a message names them, separated by ", " (the
// current folder as "."), for the line that follows a font found nowhere.
std::string fontFoldersText();
