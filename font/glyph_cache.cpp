/*
 * Holds glyphs in memory and decides when they must be read from the file again. readGlyph asks
 * cachedGlyph first and, on -1, reads the file and hands the result to keepGlyph; writeGlyph drops
 * its glyph before writing. Between turns checkFont compares the file's stamp with the last one
 * and empties the cache unless it is unchanged and was settled.
 */
#include "font/glyph_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool sameStamp(const FontStamp& a, const FontStamp& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size && sameTime(a.modified, b.modified) &&
           sameTime(a.changed, b.changed);
}

// Whether `earlier` lies at least settledSeconds before `now`.
bool settledBy(const timespec& earlier, const timespec& now) {
    // The nanosecond part may be negative: from 5.9 s to 6.1 s gives 1000000000 - 800000000 =
    // 200000000, too young.
    const int64_t ns = (int64_t{now.tv_sec} - earlier.tv_sec) * 1000000000 + (now.tv_nsec - earlier.tv_nsec);
    return ns >= int64_t{settledSeconds} * 1000000000;
}

// The glyph bytes stay; a count of -1 is enough to hide them.
void forget(GlyphCache& cache) { std::fill(cache.rows.begin(), cache.rows.end(), int8_t{-1}); }

}  // namespace

bool cacheGlyphs(FontFile& font) {
    if (font.cache != nullptr) return true;
    auto* cache = new (std::nothrow) GlyphCache;
    if (cache == nullptr) return false;
    // The nothrow new covers only the struct; the vectors can still throw. The font gets the cache
    // once both are full size.
    try {
        cache->glyphs.resize(size_t{namableGlyphs} * glyphBytes);
        cache->rows.assign(namableGlyphs, -1);
    } catch (const std::bad_alloc&) {
        delete cache;
        return false;
    }
    font.cache = cache;
    return true;
}

void checkFont(const FontFile& font) {
    if (font.cache == nullptr) return;
    GlyphCache& cache = *font.cache;
    struct stat info {};
    timespec now{};
    // If a call below fails, size stays -1: everything is forgotten and `settled` turns false.
    FontStamp stamp;
    if (font.fd >= 0 && ::fstat(font.fd, &info) == 0 && ::clock_gettime(CLOCK_REALTIME, &now) == 0) {
        stamp = FontStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    }
    if (!cache.settled || stamp.size < 0 || !sameStamp(stamp, cache.stamp)) forget(cache);
    cache.stamp = stamp;
    // A clock set back makes the change look young: the cache then keeps
    // nothing past a turn, which costs time, never a stale glyph.
    cache.settled = stamp.size >= 0 && settledBy(stamp.modified, now) && settledBy(stamp.changed, now);
}

int cachedGlyph(const GlyphCache& cache, GlyphIndex index, uint8_t glyph[glyphBytes]) {
    if (index < 0) return -1;
    // 0 is a hit too: a glyph past the file's end is held as blank. On -1 `glyph` is left
    // untouched.
    const int rows = cache.rows[static_cast<size_t>(index)];
    if (rows >= 0) std::memcpy(glyph, cache.glyphs.data() + static_cast<size_t>(index) * glyphBytes, glyphBytes);
    return rows;
}

void keepGlyph(GlyphCache& cache, GlyphIndex index, const uint8_t glyph[glyphBytes], int rows) {
    if (index < 0) return;
    std::memcpy(cache.glyphs.data() + static_cast<size_t>(index) * glyphBytes, glyph, glyphBytes);
    cache.rows[static_cast<size_t>(index)] = static_cast<int8_t>(rows);
}

void dropGlyph(GlyphCache& cache, GlyphIndex index) {
    if (index >= 0) cache.rows[static_cast<size_t>(index)] = -1;
}
