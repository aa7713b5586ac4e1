// Glyphs kept between reads of one font, for a program that redraws them while
// another may rewrite the file (the editor while hzfont runs).
// cacheGlyphs once after openFont; checkFont once a turn before drawing;
// closeFont frees it. checkFont compares size, times and identity (one fstat);
// glyphs read while the last change is under `settledSeconds` old are dropped
// at the next check too, since a change within clock granularity moves nothing.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <vector>

#include "font/font_file.h"

constexpr int settledSeconds = 1;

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

// False (the font reads uncached) when there is no memory.
bool cacheGlyphs(FontFile& font);

void checkFont(const FontFile& font);

// For font_file.cpp's readGlyph.
int cachedGlyph(const GlyphCache& cache, GlyphIndex index, uint8_t glyph[glyphBytes]);
void keepGlyph(GlyphCache& cache, GlyphIndex index, const uint8_t glyph[glyphBytes], int rows);
void dropGlyph(GlyphCache& cache, GlyphIndex index);  // for writeGlyph
