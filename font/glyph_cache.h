// Glyphs kept in memory between reads of one font file, for a program that
// draws the same glyphs over and over while another program may rewrite
// them (the editor while hzfont runs).
//
// Order of calls: openFont, then cacheGlyphs once; checkFont once a turn,
// before the turn draws; readGlyph as often as needed, which serves a glyph
// from the cache when it holds it and reads and keeps it otherwise; closeFont
// frees the cache. The cache belongs to the FontFile it was given to, so each
// font a program opens has its own.
//
// checkFont looks at the file's size, change times and identity (one fstat,
// no read) and forgets every glyph when any of them moved. A change within the
// clock's granularity of the last look could leave those unmoved, so glyphs
// read while the file's last change is younger than `settledSeconds` are
// forgotten at the next check as well: a glyph rewritten on disk shows at
// its first read after the next check, as it did with no cache.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <vector>

#include "font/font_file.h"

constexpr int settledSeconds = 1;

// What checkFont last saw of the file.
struct FontStamp {
    dev_t device = 0;
    ino_t inode = 0;
    int64_t size = -1;
    timespec modified{}, changed{};
};

struct GlyphCache {
    std::vector<uint8_t> glyphs;  // namableGlyphs glyphs of glyphBytes; only those with rows >= 0 held
    std::vector<int8_t> rows;     // readGlyph's result for each glyph, -1 where none is held
    FontStamp stamp;              // the file at the last check
    bool settled = false;         // the file's last change was older than settledSeconds at the last check
};

// Gives the open font a cache, empty until the first check. Returns false
// (the font then reads on as before) when there is no memory for it.
bool cacheGlyphs(FontFile& font);

// Once a turn: forgets the cached glyphs when the file may have changed since
// they were read. Does nothing for a font with no cache.
void checkFont(const FontFile& font);

// For font_file.cpp's readGlyph: the held glyph, or -1.
int cachedGlyph(const GlyphCache& cache, GlyphIndex index, uint8_t glyph[glyphBytes]);
void keepGlyph(GlyphCache& cache, GlyphIndex index, const uint8_t glyph[glyphBytes], int rows);
void dropGlyph(GlyphCache& cache, GlyphIndex index);  // for writeGlyph
