// The flat 94 x 94 layout that devices read from flash: the glyph of code
// (lead, trail) at ((lead - A1) * 94 + (trail - A1)) * 32, every row of the
// 94 there, so rows A8..AF (which the suite's font skips) are blank.
#include <algorithm>
#include <cstring>

#include "font/exchange_formats.h"

static size_t raw94Offset(HanziCode code) {
    return (static_cast<size_t>(code.lead - firstCell) * cellsPerRow + (code.trail - firstCell)) * glyphBytes;
}

std::string raw94Of(const std::vector<uint8_t>& font, const std::vector<bool>* used) {
    std::string out(raw94Size, '\0');
    size_t held = std::min(font.size() / glyphBytes, static_cast<size_t>(codedGlyphCount));
    for (size_t g = 0; g < held; ++g) {
        if (used != nullptr && (g >= used->size() || !(*used)[g])) continue;
        std::memcpy(&out[raw94Offset(codeAtGlyph(static_cast<int>(g)))], font.data() + g * glyphBytes, glyphBytes);
    }
    return out;
}

void fontOfRaw94(std::string_view bytes, std::vector<uint8_t>& font, std::vector<HanziCode>& missing, int& unplaced) {
    std::vector<bool> placed(codedGlyphCount, false);
    font.assign(static_cast<size_t>(gb2312GlyphCount) * glyphBytes, 0);
    unplaced = 0;
    size_t lastInk = 0;  // glyphs up to the last one with ink
    for (int lead = firstCell; lead <= lastCell; ++lead)
        for (int trail = firstCell; trail <= lastCell; ++trail) {
            HanziCode code{static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
            size_t offset = raw94Offset(code);
            if (offset + glyphBytes > bytes.size()) continue;
            const auto* glyph = reinterpret_cast<const uint8_t*>(bytes.data() + offset);
            int g = glyphOfCode(code);
            if (g < 0) {
                if (hasInk(glyph)) ++unplaced;
                continue;
            }
            placed[static_cast<size_t>(g)] = true;
            if (g >= gb2312GlyphCount) {
                if (!hasInk(glyph)) continue;
                lastInk = static_cast<size_t>(g) + 1;
                font.resize(std::max(font.size(), lastInk * glyphBytes), 0);
            }
            std::memcpy(font.data() + static_cast<size_t>(g) * glyphBytes, glyph, glyphBytes);
        }
    missingCodes(placed, missing);
}
