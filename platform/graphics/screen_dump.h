// The screen dump: the screen as a binary PPM (P6) image, each pixel the RGB
// of its colour number in the adapter's default 16-colour palette. Tests and
// scripts compare these files; the format is fixed byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The default palette, colour number -> 0xRRGGBB.
extern const uint32_t defaultPalette[16];

// The whole file: "P6\n<width> <height>\n255\n", then 3 bytes a pixel.
std::vector<uint8_t> encodeScreenDump(const uint8_t* pixels, int width, int height);

// Writes the dump to `path`. Returns false with `err` set ("<path>: <reason>").
bool writeScreenDump(const std::string& path, const uint8_t* pixels, int width, int height,
                     std::string* err);
