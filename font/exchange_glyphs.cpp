/*
 * Carries glyphs between the font's own order, GB2312 codes and Unicode characters, for export and
 * import. On export glyphsUsedByText can first mark the glyphs a text needs, and gatherGlyphs then
 * turns the font's bytes into a list sorted by character. On import fontOfGlyphs goes the other
 * way, putting each glyph where its character's code belongs and listing the codes left without
 * one. The two directions fit together only while codeAtGlyph and glyphOfCode stay each other's
 * inverse.
 */
#include "font/exchange_glyphs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "font/ascii_font.h"

// (16 - 8) / 2 = 4 blank columns on the left.
static constexpr int narrowShift = (glyphColumns - narrowWidth) / 2;  // centres a narrow glyph
static constexpr size_t decodeBlock = 4096;

// The symbol rows lie first and without gaps, so quotient and remainder give row and cell: with 94
// cells a row, glyph 95 is the second cell of the second row.
HanziCode codeAtGlyph(int g) {
    if (g < firstHanziGlyph) return {static_cast<uint8_t>(firstCell + g / cellsPerRow),
                                     static_cast<uint8_t>(firstCell + g % cellsPerRow)};
    return codeOfGlyph(g);
}

// Gives -1 for bytes outside the table and for the rows between the symbols and the hanzi, which
// take no room in the font. The index may lie past the end of a particular font, so callers
// compare it with the size they have.
int glyphOfCode(HanziCode code) {
    if (code.lead < firstCell || code.lead > lastCell || code.trail < firstCell || code.trail > lastCell) return -1;
    int cell = code.trail - firstCell;
    if (code.lead < firstCell + symbolRowCount) return (code.lead - firstCell) * cellsPerRow + cell;
    if (code.lead < firstHanziRow) return -1;
    return firstHanziGlyph + (code.lead - firstHanziRow) * cellsPerRow + cell;
}

// `c` must be below asciiFontCharacters, as it indexes the table unchecked. The 8 rows go to the
// bottom of the cell, rows 8 to 15, in the left byte; the rest stays blank.
ExchangeGlyph asciiGlyph(uint32_t c) {
    ExchangeGlyph glyph{c, narrowWidth, false, {}};
    for (int r = 0; r < asciiFontRows; ++r)
        glyph.rows[2 * (glyphRows - asciiFontRows + r)] = asciiFont[c * asciiFontRows + r];
    return glyph;
}

bool hasInk(const uint8_t* glyph) {
    return std::any_of(glyph, glyph + glyphBytes, [](uint8_t b) { return b != 0; });
}

std::string codeName(HanziCode code) {
    char name[8];
    std::snprintf(name, sizeof name, "%02X%02X", code.lead, code.trail);
    return name;
}

// Marks the glyphs of text that is codes already, read in text mode as the
// printers read it: CRs dropped, a Ctrl-Z ends it, a high byte takes the next
// as its trail.
static void markCodes(std::string_view codes, std::vector<bool>& used) {
    // CRs are taken out before pairing, so one between a lead and its trail does not break the
    // code.
    std::string text;
    for (char ch : codes) {
        if (ch == static_cast<char>(endOfText)) break;
        if (ch != '\r') text += ch;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        auto lead = static_cast<uint8_t>(text[i]);
        // A high byte at the very end has no trail and marks nothing. Otherwise the trail is
        // consumed even if the code has no glyph, which keeps the later pairs in step.
        if (lead < 0x80 || i + 1 == text.size()) continue;
        GlyphIndex g = glyphIndexOf(lead, static_cast<uint8_t>(text[++i]));
        if (g >= 0 && static_cast<size_t>(g) < used.size()) used[static_cast<size_t>(g)] = true;
    }
}

bool glyphsUsedByText(std::string_view bytes, EncodingMode mode, std::vector<bool>& used, uint64_t& outsideFont) {
    // Both results are reset first, so a failed call leaves no marks from an earlier text. Failure
    // is reported as false with errno EILSEQ.
    used.assign(namableGlyphs, false);
    outsideFont = 0;
    TextScan scan;
    // The scan covers the whole text before a reading is chosen, so the choice never rests on the
    // first block alone.
    scanText(scan, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    finishScan(scan);
    TextEncoding reading = TextEncoding::gb2312;
    if (!chooseReading(mode, scan, reading)) {
        errno = EILSEQ;
        return false;
    }
    if (reading == TextEncoding::gb2312) {
        markCodes(bytes, used);
        return true;
    }

    Utf8Decoder decoder;
    decoder.purpose = DecodePurpose::print;
    std::string codes;
    std::vector<uint8_t> room(decodedRoom(decodeBlock));
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t at = 0;
    // A step may take less than its block when the room is full; the next one starts where it
    // stopped. Full without a byte read is an error, since the loop would otherwise never end.
    while (at < bytes.size()) {
        size_t block = std::min(decodeBlock, bytes.size() - at);
        DecodeStep step = decodeUtf8(decoder, p + at, block, room.data(), room.size());
        codes.append(reinterpret_cast<const char*>(room.data()), step.written);
        at += step.read;
        if (step.stop != DecodeStop::done && (step.stop != DecodeStop::full || step.read == 0)) {
            errno = EILSEQ;
            return false;
        }
    }
    // The decoder carries state from block to block, so the end of the text needs its own check.
    if (finishDecode(decoder) != DecodeStop::done) {
        errno = EILSEQ;
        return false;
    }
    outsideFont = decoder.blanked;
    markCodes(codes, used);
    return true;
}

// ASCII is exported whatever `used` says; a null `used` takes every glyph of the font. What cannot
// be exported is entered in `notes`, but only if it has ink, as a blank glyph is no loss.
ExchangeGlyphs gatherGlyphs(const std::vector<uint8_t>& font, const std::vector<bool>* used, ExportNotes& notes) {
    ExchangeGlyphs glyphs;
    for (uint32_t c = firstExportedAscii; c <= lastExportedAscii; ++c) glyphs.push_back(asciiGlyph(c));

    // Rounds down, so an incomplete glyph at the end of the font is left out.
    const size_t held = font.size() / glyphBytes;
    for (size_t g = 0; g < held; ++g) {
        const uint8_t* bytes = font.data() + g * glyphBytes;
        if (g >= static_cast<size_t>(codedGlyphCount)) {
            if (hasInk(bytes)) ++notes.pastLastCode;
            continue;
        }
        // A glyph past the end of `used` counts as unused.
        if (used != nullptr && (g >= used->size() || !(*used)[g])) continue;
        HanziCode code = codeAtGlyph(static_cast<int>(g));
        uint32_t c = characterOfCode(code.lead, code.trail);
        if (c == 0) {
            if (hasInk(bytes)) notes.withoutCharacter.push_back(code);
            continue;
        }
        ExchangeGlyph glyph{c, glyphColumns, false, {}};
        std::memcpy(glyph.rows, bytes, glyphBytes);
        glyphs.push_back(glyph);
    }
    // Stable: where two codes gave one character, the first code's glyph stays.
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const ExchangeGlyph& a, const ExchangeGlyph& b) { return a.character < b.character; });
    // unique compares neighbours only, so it relies on the sort above. ASCII was added first and
    // therefore wins over a code that gives the same character.
    glyphs.erase(std::unique(glyphs.begin(), glyphs.end(),
                             [](const ExchangeGlyph& a, const ExchangeGlyph& b) { return a.character == b.character; }),
                 glyphs.end());
    return glyphs;
}

// Appends to `missing` without clearing it. Only the GB2312 glyphs are gone through, so an empty
// place beyond them is not reported, nor is a code without a character.
void missingCodes(const std::vector<bool>& placed, std::vector<HanziCode>& missing) {
    for (int g = 0; g < gb2312GlyphCount; ++g) {
        HanziCode code = codeAtGlyph(g);
        bool filled = static_cast<size_t>(g) < placed.size() && placed[static_cast<size_t>(g)];
        if (!filled && characterOfCode(code.lead, code.trail) != 0) missing.push_back(code);
    }
}

// The place of a character's glyph: the code it reads as, when that code
// writes back as the character (so U+2500, whose code shows a row-A1 symbol,
// has none), -1 otherwise.
static int placeOfCharacter(uint32_t c) {
    if (c < 0x80) return -1;
    CharacterCode read = codeOfCharacter(c);
    if (read.kind != CodeKind::code || characterOfCode(read.code.lead, read.code.trail) != c) return -1;
    return glyphOfCode(read.code);
}

// The font starts blank at the full GB2312 size and grows only when a glyph beyond it arrives.
bool fontOfGlyphs(const ExchangeGlyphs& glyphs, std::vector<uint8_t>& font, std::vector<HanziCode>& missing,
                  std::string* err) {
    // Indexed below with what glyphOfCode gives, so codedGlyphCount has to cover that whole range.
    std::vector<bool> placed(codedGlyphCount, false);
    font.assign(static_cast<size_t>(gb2312GlyphCount) * glyphBytes, 0);
    for (const ExchangeGlyph& glyph : glyphs) {
        int g = placeOfCharacter(glyph.character);
        // The first glyph for a place stays. This comes before the size check, so an oversized
        // glyph the font has no place for, or a later duplicate, does not fail the import.
        if (g < 0 || placed[static_cast<size_t>(g)]) continue;
        if (glyph.outside) {
            *err = "the glyph of " + characterName(glyph.character) + " does not fit in 16 x 16 pixels";
            return false;
        }
        placed[static_cast<size_t>(g)] = true;
        size_t end = (static_cast<size_t>(g) + 1) * glyphBytes;
        // Places skipped over by the growth are zero, that is blank.
        if (font.size() < end) font.resize(end, 0);
        uint8_t* to = font.data() + static_cast<size_t>(g) * glyphBytes;
        if (glyph.width == glyphColumns) {
            std::memcpy(to, glyph.rows, glyphBytes);
            continue;
        }
        // Spreads the left byte over both bytes to centre it: 0xFF becomes 0x0F and 0xF0. The
        // right byte of a narrow glyph is not read.
        for (int r = 0; r < glyphRows; ++r) {
            uint8_t left = glyph.rows[2 * r];
            to[2 * r] = static_cast<uint8_t>(left >> narrowShift);
            to[2 * r + 1] = static_cast<uint8_t>(left << (8 - narrowShift));
        }
    }
    missingCodes(placed, missing);
    return true;
}
