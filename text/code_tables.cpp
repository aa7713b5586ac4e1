#include "text/code_tables.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "text/text_internal.h"

namespace textDetail {

namespace {

const iconv_t noConverter = reinterpret_cast<iconv_t>(-1);

void putUtf32(std::vector<uint8_t>& out, uint32_t c) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(c >> (8 * k)));
}

uint32_t getUtf32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Converts a list of items, each ended by a line feed of `unit` bytes (no
// item's own bytes hold one), in as few calls as iconv allows: an item it
// refuses is skipped up to its line feed, and so gives nothing before it.
// One call for a whole table, rather than one for each code, keeps the
// tables cheap to build.
std::vector<uint8_t> convertItems(iconv_t converter, const std::vector<uint8_t>& in, size_t unit, size_t outSize) {
    std::vector<uint8_t> out(outSize);
    char* inAt = reinterpret_cast<char*>(const_cast<uint8_t*>(in.data()));
    size_t inLeft = in.size();
    char* outAt = reinterpret_cast<char*>(out.data());
    size_t outLeft = out.size();
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        if (iconv(converter, &inAt, &inLeft, &outAt, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno != EILSEQ && errno != EINVAL) break;
        auto isLineFeed = [&](size_t at) { return unit == 1 ? in[at] == lineFeed : getUtf32(&in[at]) == lineFeed; };
        size_t failed = (in.size() - inLeft) / unit * unit;
        size_t at = failed;
        while (at < in.size() && !isLineFeed(at)) at += unit;
        if (at == failed) at += unit;  // the line feed itself refused: never here, but never stuck
        inAt = reinterpret_cast<char*>(const_cast<uint8_t*>(in.data())) + at;
        inLeft = in.size() - at;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace

CodeTables::CodeTables() {
    std::memset(character, 0, sizeof character);
    std::memset(utf8, 0, sizeof utf8);
    for (uint32_t c = userGlyphBase; c <= lastUserCharacter; ++c) {
        uint32_t k = c - userGlyphBase;
        int row = firstUserRow - firstCell + static_cast<int>(k / cellsPerRow), cell = static_cast<int>(k % cellsPerRow);
        code[c].store(packCode(static_cast<uint8_t>(firstCell + row), static_cast<uint8_t>(firstCell + cell)),
                      std::memory_order_relaxed);
        character[row][cell] = c;
        utf8[row][cell] = packUtf8(c);
    }

    iconv_t decoder = iconv_open("UTF-32LE", "GB2312");
    encoder = iconv_open("GB2312", "UTF-32LE");
    if (decoder == noConverter || encoder == noConverter) {
        error = std::string("iconv cannot convert GB2312: ") + std::strerror(errno);
        if (decoder != noConverter) iconv_close(decoder);
        if (encoder != noConverter) iconv_close(encoder);
        encoder = noConverter;
        return;
    }

    // Every code of rows 0xA1..0xF7: what comes out before its line feed is
    // its character; nothing, or more than one, is none.
    constexpr int codeCount = rowCount * cellsPerRow;
    std::vector<uint8_t> codes;
    for (int row = 0; row < rowCount; ++row)
        for (int cell = 0; cell < cellsPerRow; ++cell) {
            codes.push_back(static_cast<uint8_t>(firstCell + row));
            codes.push_back(static_cast<uint8_t>(firstCell + cell));
            codes.push_back(lineFeed);
        }
    std::vector<uint8_t> decoded = convertItems(decoder, codes, 1, codeCount * 4 * 4);
    iconv_close(decoder);

    std::vector<uint8_t> found;  // the characters found, for the encoder to confirm
    std::vector<uint16_t> foundCode;
    size_t at = 0;
    for (int k = 0; k < codeCount; ++k) {
        uint32_t c = 0;
        int count = 0;
        for (; at + 4 <= decoded.size(); at += 4) {
            uint32_t d = getUtf32(&decoded[at]);
            if (d == lineFeed) break;
            c = d;
            ++count;
        }
        at += 4;
        if (count != 1 || c < 0x80 || c > lastCharacter) continue;
        int row = k / cellsPerRow, cell = k % cellsPerRow;
        character[row][cell] = c;
        utf8[row][cell] = packUtf8(c);
        if (c < planeSize && !(c >= userGlyphBase && c <= lastUserCharacter)) {
            putUtf32(found, c);
            putUtf32(found, lineFeed);
            foundCode.push_back(packCode(static_cast<uint8_t>(firstCell + row), static_cast<uint8_t>(firstCell + cell)));
        }
    }

    // The encoder has the last word on reading: a character that two codes
    // decode to reads as the one it picks; one it refuses is asked again at
    // first use.
    std::vector<uint8_t> encoded = convertItems(encoder, found, 4, foundCode.size() * 16);
    at = 0;
    for (size_t k = 0; k < foundCode.size(); ++k) {
        size_t start = at;
        while (at < encoded.size() && encoded[at] != lineFeed) ++at;
        size_t length = at - start;
        ++at;
        uint32_t c = getUtf32(&found[8 * k]);
        if (length == 2 && encoded[start] >= 0x80 && encoded[start + 1] >= 0x80)
            code[c].store(packCode(encoded[start], encoded[start + 1]), std::memory_order_relaxed);
    }

    // Row 0xA9 is GB2312's box drawing, but it shows the glyphs of row 0xA1,
    // as all of 0xA9..0xAF show 0xA1..0xA7: a code there is written as what
    // it shows. Its own characters still read to it (above).
    for (int row = firstMirrorRow - firstCell; row <= lastMirrorRow - firstCell; ++row)
        for (int cell = 0; cell < cellsPerRow; ++cell) {
            character[row][cell] = character[row - mirrorOffset][cell];
            utf8[row][cell] = utf8[row - mirrorOffset][cell];
        }
    ready = true;
}

CodeTables& tables() {
    static CodeTables* const built = new CodeTables;
    return *built;
}

namespace {

// iconv's answer for one character, as a reading-table entry.
uint16_t askIconv(CodeTables& t, uint32_t c) {
    std::lock_guard<std::mutex> hold(t.askLock);
    if (t.encoder == noConverter) return noCode;
    uint8_t in[4] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16), 0};
    uint8_t out[8];
    char* inAt = reinterpret_cast<char*>(in);
    char* outAt = reinterpret_cast<char*>(out);
    size_t inLeft = sizeof in, outLeft = sizeof out;
    iconv(t.encoder, nullptr, nullptr, nullptr, nullptr);
    if (iconv(t.encoder, &inAt, &inLeft, &outAt, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return noCode;
    size_t length = sizeof out - outLeft;
    if (length == 0) return droppedCode;
    // Anything but one two-byte code (the form every code of the suite has)
    // counts as none.
    if (length != 2 || out[0] < 0x80 || out[1] < 0x80) return noCode;
    return packCode(out[0], out[1]);
}

}  // namespace

// The reading-table entry of a character beyond ASCII.
uint16_t entryOf(CodeTables& t, uint32_t c) {
    if (c >= planeSize) {
        std::atomic<uint64_t>& cached = t.farCode[c % CodeTables::farCacheSize];
        uint64_t known = cached.load(std::memory_order_relaxed);
        if (known >> 16 == c + 1) return static_cast<uint16_t>(known);
        uint16_t entry = askIconv(t, c);
        cached.store(static_cast<uint64_t>(c + 1) << 16 | entry, std::memory_order_relaxed);
        return entry;
    }
    uint16_t entry = t.code[c].load(std::memory_order_relaxed);
    if (entry == notAsked) {
        entry = askIconv(t, c);
        t.code[c].store(entry, std::memory_order_relaxed);
    }
    return entry;
}

// The packed UTF-8 of a code, 0 when it has no character; `c` its character.
uint32_t writingOf(const CodeTables& t, uint8_t lead, uint8_t trail, uint32_t* c) {
    unsigned row = lead - firstCell, cell = trail - firstCell;
    if (row >= writingRows || cell >= cellsPerRow) return 0;
    if (c) *c = t.character[row][cell];
    return t.utf8[row][cell];
}

bool comesBack(const CodeTables& t, uint16_t entry, uint32_t c) {
    if (entry < lowestCode) return false;
    uint32_t back = 0;
    writingOf(t, static_cast<uint8_t>(entry), static_cast<uint8_t>(entry >> 8), &back);
    return back == c;
}

}  // namespace textDetail

using namespace textDetail;

// ---- Single characters ----

CharacterCode codeOfCharacter(uint32_t character) {
    if (!isCharacterBeyondAscii(character)) return {CodeKind::none, {}};
    uint16_t entry = entryOf(tables(), character);
    if (entry == droppedCode) return {CodeKind::dropped, {}};
    if (entry < lowestCode) return {CodeKind::none, {}};
    return {CodeKind::code, {static_cast<uint8_t>(entry), static_cast<uint8_t>(entry >> 8)}};
}

uint32_t characterOfCode(uint8_t lead, uint8_t trail) {
    uint32_t c = 0;
    writingOf(tables(), lead, trail, &c);
    return c;
}

bool characterComesBack(uint32_t character) {
    if (!isCharacterBeyondAscii(character)) return false;
    CodeTables& t = tables();
    return comesBack(t, entryOf(t, character), character);
}

std::string characterName(uint32_t character) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character));
    return name;
}

bool encodingTablesReady(std::string* err) {
    const CodeTables& t = tables();
    if (!t.ready && err) *err = t.error;
    return t.ready;
}

