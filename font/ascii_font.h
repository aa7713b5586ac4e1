// The 8 x 8 ASCII shapes every program draws one-byte characters with: the
// batch printers read it as `asciiFont`, the graphics layer uses it as its
// built-in font.
#pragma once

#include <cstdint>

constexpr int asciiFontRows = 8;       // bytes a character, one a pixel row
constexpr int asciiFontCharacters = 128;
constexpr int asciiFontSize = asciiFontRows * asciiFontCharacters;

extern const uint8_t asciiFont[asciiFontSize];
