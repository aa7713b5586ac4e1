// mkicon: the editor's icon, one font glyph as a seal, white on red, each font
// pixel a SIZE / 16 square so the strokes stay crisp at every size.
//   mkicon CCLIB.16 SIZE hzedit.png
// The PNG is written by hand: 1-bit palette, stored deflate blocks; at
// 256 x 256 that is about 8 KiB, not worth a compressor.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "font/font_file.h"
#include "tools/whole_file.h"

namespace {

constexpr HanziCode iconCharacter = {0xBA, 0xBA};  // 汉, the "h" of hz
constexpr int glyphSide = 16;                        // pixels a side of a font glyph
constexpr int largestIcon = 1024;
static_assert(glyphSide == glyphRows, "a glyph is square");

// Palette entries: 0 the seal's red, 1 the strokes.
constexpr uint8_t palette[] = {0xB2, 0x22, 0x22, 0xFF, 0xFF, 0xFF};

constexpr size_t storedBlockMax = 65535;  // the most a stored deflate block holds

using Bytes = std::vector<uint8_t>;

void putBig32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

uint32_t crc32Of(const uint8_t* data, size_t size) {
    static uint32_t table[256];
    if (table[1] == 0) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    }
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint32_t adler32Of(const Bytes& data) {
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// One chunk: length, type, data, and the CRC of type and data.
void putChunk(Bytes& png, const char type[4], const Bytes& data) {
    putBig32(png, static_cast<uint32_t>(data.size()));
    size_t typeAt = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    putBig32(png, crc32Of(png.data() + typeAt, png.size() - typeAt));
}

// A zlib stream of stored blocks.
Bytes zlibStored(const Bytes& raw) {
    Bytes z = {0x78, 0x01};
    size_t at = 0;
    do {
        size_t size = std::min(raw.size() - at, storedBlockMax);
        bool last = at + size == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(size));
        z.push_back(static_cast<uint8_t>(size >> 8));
        z.push_back(static_cast<uint8_t>(~size));
        z.push_back(static_cast<uint8_t>(~size >> 8));
        z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + size));
        at += size;
    } while (at < raw.size());
    putBig32(z, adler32Of(raw));
    return z;
}

// The icon's rows, each a filter byte (0, none) and SIZE bits.
Bytes iconRows(const uint8_t glyph[glyphBytes], int size) {
    const int scale = size / glyphSide;
    const size_t rowBytes = static_cast<size_t>(size + 7) / 8;
    Bytes raw;
    for (int y = 0; y < size; ++y) {
        raw.push_back(0);
        size_t rowAt = raw.size();
        raw.resize(rowAt + rowBytes, 0);
        const uint8_t* glyphRow = glyph + 2 * (y / scale);
        for (int x = 0; x < size; ++x) {
            int column = x / scale;
            bool ink = glyphRow[column / 8] & (0x80 >> (column % 8));
            if (ink) raw[rowAt + static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return raw;
}

Bytes iconPng(const uint8_t glyph[glyphBytes], int size) {
    static constexpr uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes png(signature, signature + sizeof signature);
    Bytes header;
    putBig32(header, static_cast<uint32_t>(size));
    putBig32(header, static_cast<uint32_t>(size));
    header.insert(header.end(), {1, 3, 0, 0, 0});  // 1 bit, palette, deflate, no filter choice, no interlace
    putChunk(png, "IHDR", header);
    putChunk(png, "PLTE", Bytes(palette, palette + sizeof palette));
    putChunk(png, "IDAT", zlibStored(iconRows(glyph, size)));
    putChunk(png, "IEND", {});
    return png;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s CCLIB.16 SIZE icon.png\n", argv[0]);
        return 2;
    }
    int size = std::atoi(argv[2]);
    if (size < glyphSide || size > largestIcon || size % glyphSide != 0) {
        std::fprintf(stderr, "%s: the size must be a multiple of %d up to %d\n", argv[2], glyphSide, largestIcon);
        return 1;
    }
    FontFile font;
    if (!openFont(font, argv[1])) {
        std::perror(argv[1]);
        return 1;
    }
    uint8_t glyph[glyphBytes];
    int rows = readGlyph(font, glyphIndexOf(iconCharacter.lead, iconCharacter.trail), glyph);
    closeFont(font);
    if (rows != glyphRows) {
        std::fprintf(stderr, "%s: the font does not hold the icon's glyph\n", argv[1]);
        return 1;
    }
    return writeWholeFile(argv[3], iconPng(glyph, size)) ? 0 : 1;
}
