// The fixed sizes the editor is built around. Every buffer of the editor has
// one of these sizes; nothing grows at run time.
#pragma once

#include <cstdint>

constexpr int textBufferSize = 45056;            // the text array, sentinel included
constexpr int textCapacity = textBufferSize - 1; // bytes of text it holds: 45055
constexpr int clipboardSize = 200;               // bytes one clip can collect
constexpr int screenColumns = 80;                // cells of a text row
constexpr int paletteGlyphs = 40;                // glyphs the strip shows at once
constexpr int palettePage = 32;                  // glyphs Cprev / Cnext move by

// Positions are indexes into the text array, compared unsigned; the whole
// array must be addressable by one.
static_assert(textBufferSize - 1 <= UINT16_MAX, "a position must index the whole text array");
// A page of the strip moves by less than the strip shows, so neighbouring
// pages overlap and the Ruler's grid of 32 names the first glyph of a page.
static_assert(palettePage < paletteGlyphs && (palettePage & (palettePage - 1)) == 0,
              "the palette page is a power of two smaller than the strip");
