#include "font/text_encoding.h"

#include <iconv.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr uint8_t lineFeed = 0x0A;
constexpr uint8_t carriageReturn = 0x0D;

constexpr int rowCount = lastGb2312Row - firstCell + 1;  // 0xA1..0xF7, the rows iconv fills
static_assert(rowCount == 87, "seven symbol rows, the empty 0xA8..0xAF, 72 hanzi rows");
constexpr int writingRows = lastUserRow - firstCell + 1;  // 0xA1..0xFE, every row a code can be written from

constexpr uint32_t planeSize = 0x10000;  // the characters the reading table holds
constexpr uint32_t lastCharacter = 0x10FFFF;

// What a character beyond ASCII may be: 0x80..0x10FFFF, no surrogate (UTF-8
// holds none). The callers from outside may hand over any number.
constexpr bool isCharacterBeyondAscii(uint32_t c) {
    return c >= 0x80 && c <= lastCharacter && !(c >= 0xD800 && c < 0xE000);
}

// An entry of the reading table: a code as it lies in text (lead in the low
// byte, trail in the high one: never below lowestCode, since both bytes are
// 0x80 or more), or one of these markers.
constexpr uint16_t notAsked = 0;  // iconv is asked at the character's first use
constexpr uint16_t noCode = 1;
constexpr uint16_t droppedCode = 2;
constexpr uint16_t lowestCode = 0x8080;

constexpr uint16_t packCode(uint8_t lead, uint8_t trail) { return static_cast<uint16_t>(lead | trail << 8); }
static_assert(packCode(0x80, 0x80) == lowestCode && lowestCode > droppedCode, "markers lie below every code");

constexpr uint64_t highBits = 0x8080808080808080ull;
constexpr uint64_t lowSevenBits = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t everyByte = 0x0101010101010101ull;

uint64_t load64(const uint8_t* p) {
    uint64_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

void store64(uint8_t* p, uint64_t x) { std::memcpy(p, &x, sizeof x); }

// memcpy, also for an empty block whose pointer may be null.
void copyBytes(uint8_t* to, const uint8_t* from, size_t size) {
    if (size) std::memcpy(to, from, size);
}

// How many bytes of the word, in memory order, come before the first one
// with its high bit set (`high` is the word's high bits, not 0).
int bytesBeforeHigh(uint64_t high) {
    if constexpr (std::endian::native == std::endian::little) return std::countr_zero(high) / 8;
    else return std::countl_zero(high) / 8;
}

// True when one of the word's bytes, all of them below 0x80, is `c`.
bool holdsByte(uint64_t asciiWord, uint8_t c) {
    uint64_t x = asciiWord ^ (everyByte * c);
    return (~((x + lowSevenBits) | x) & highBits) != 0;
}

size_t countLines(const uint8_t* p, size_t size) {
    return static_cast<size_t>(std::count(p, p + size, lineFeed));
}

// ---- UTF-8 sequences ----

// What a lead byte opens: how many continuation bytes follow, and the range
// the first of them must lie in (which rules out overlong forms, surrogates
// and characters past U+10FFFF). No continuations: not a lead byte.
struct LeadRule {
    uint8_t continuations;
    uint8_t low, high;
};

LeadRule leadRule(uint8_t b) {
    if (b < 0xC2) return {0, 0, 0};  // ASCII, a continuation, or an overlong C0/C1
    if (b < 0xE0) return {1, 0x80, 0xBF};
    if (b == 0xE0) return {2, 0xA0, 0xBF};
    if (b == 0xED) return {2, 0x80, 0x9F};
    if (b < 0xF0) return {2, 0x80, 0xBF};
    if (b == 0xF0) return {3, 0x90, 0xBF};
    if (b < 0xF4) return {3, 0x80, 0xBF};
    if (b == 0xF4) return {3, 0x80, 0x8F};
    return {0, 0, 0};  // F5..FF
}

// readUtf8Sequence, where the decoders may inline it.
Utf8Sequence readSequence(const uint8_t* p, size_t size) {
    LeadRule rule = leadRule(p[0]);
    if (rule.continuations == 0) return {0, 0};
    uint32_t character = p[0] & (0x7Fu >> (rule.continuations + 1));
    uint8_t low = rule.low, high = rule.high;
    for (int k = 1; k <= rule.continuations; ++k) {
        if (static_cast<size_t>(k) >= size) return {-1, 0};
        uint8_t b = p[k];
        if (b < low || b > high) return {0, 0};
        character = character << 6 | (b & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {rule.continuations + 1, character};
}

// A three-byte sequence (most of Chinese text) read without the general
// path: its character, or 0 when the bytes are anything else or the general
// path must judge them (an overlong form, a surrogate).
inline uint32_t quickThreeByte(const uint8_t* p) {
    if ((p[0] & 0xF0) != 0xE0 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return 0;
    uint32_t character = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    if (character < 0x800 || (character & 0xF800) == 0xD800) return 0;
    return character;
}

// The same for a two-byte sequence (Greek, Cyrillic, Latin letters).
inline uint32_t quickTwoByte(const uint8_t* p) {
    if ((p[0] & 0xE0) != 0xC0 || (p[1] & 0xC0) != 0x80 || p[0] < 0xC2) return 0;
    return (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
}

// ---- The tables ----

// Built once, at the first conversion of a character beyond ASCII. Writing
// (codes to characters) is filled whole from iconv; reading holds, for every
// character of the Basic Multilingual Plane, what iconv's GB2312 encoder
// gives it: filled for the characters GB2312's codes decode to (each checked
// against the encoder), asked of iconv at first use for any other. Nothing in
// GB2312 lies past U+FFFF; a character there is asked when it is not among
// the last few asked.
struct CodeTables {
    bool ready = false;                          // iconv converts GB2312
    std::string error;                           // why not, when not ready
    // Writing: for each code of rows 0xA1..0xFE, the character it is written
    // as (0: none) and its UTF-8 bytes, the first lowest; rows 0xA9..0xAF
    // hold the symbols they show, rows 0xF8..0xFE the user glyphs.
    uint32_t character[writingRows][cellsPerRow];
    uint32_t utf8[writingRows][cellsPerRow];
    std::atomic<uint16_t> code[planeSize];       // reading: packCode or a marker
    // Reading past U+FFFF (emoji, rare hanzi): the last answers iconv gave,
    // at character % farCacheSize, each as (character + 1) << 16 | entry.
    static constexpr size_t farCacheSize = 256;
    std::atomic<uint64_t> farCode[farCacheSize];
    std::mutex askLock;                          // `encoder` is used by one thread at a time
    iconv_t encoder = reinterpret_cast<iconv_t>(-1);  // UTF-32LE to GB2312

    CodeTables();
};

const iconv_t noConverter = reinterpret_cast<iconv_t>(-1);

// The UTF-8 bytes of a character beyond ASCII, the first in the lowest byte.
uint32_t packUtf8(uint32_t c) {
    if (c < 0x800) return (0xC0 | c >> 6) | (0x80 | (c & 0x3F)) << 8;
    if (c < 0x10000) return (0xE0 | c >> 12) | (0x80 | (c >> 6 & 0x3F)) << 8 | (0x80 | (c & 0x3F)) << 16;
    return (0xF0 | c >> 18) | (0x80 | (c >> 12 & 0x3F)) << 8 | (0x80 | (c >> 6 & 0x3F)) << 16 |
           (0x80 | (c & 0x3F)) << 24;
}

// The length of the packed sequence, told by its first byte.
size_t packedLength(uint32_t packed) {
    auto first = static_cast<uint8_t>(packed);
    return first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
}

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

// Never destroyed: a program may still write a text while it ends (the
// editor's rescue on a signal), after static objects are gone.
CodeTables& tables() {
    static CodeTables* const built = new CodeTables;
    return *built;
}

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

bool sameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 'a' + 'A') : *a;
        char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 'a' + 'A') : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

// A value as a message may show it: printable ASCII as it is, anything else
// as \xNN, and no longer than a line needs.
std::string shownValue(const char* value) {
    constexpr size_t longest = 40;
    std::string shown;
    size_t k = 0;
    for (; value[k] && k < longest; ++k) {
        auto b = static_cast<uint8_t>(value[k]);
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
            shown.push_back(static_cast<char>(b));
        } else {
            static const char hex[] = "0123456789ABCDEF";
            shown += "\\x";
            shown.push_back(hex[b >> 4]);
            shown.push_back(hex[b & 15]);
        }
    }
    if (value[k]) shown += "...";
    return shown;
}

// ---- The first pass ----

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define HZ_VECTOR_SCAN 1
#endif

#ifdef HZ_VECTOR_SCAN
// Sixteen bytes at a time, after the byte-pair method of Keiser and Lemire:
// every invalid UTF-8 shows either in one pair of neighbouring bytes (a
// class below, found by three nibble lookups whose results are ANDed) or as
// a continuation byte where none is due, or a missing one, two or three
// places after a lead byte.
//
// Each class is a condition on the first byte's high nibble, its low nibble
// and the second byte's high nibble; the tables are worked out from them.
struct PairClass {
    uint8_t bit;
    uint16_t high1, low1, high2;  // sets of nibble values
};

constexpr uint16_t nibbles(int first, int last) {
    uint16_t set = 0;
    for (int k = first; k <= last; ++k) set = static_cast<uint16_t>(set | 1 << k);
    return set;
}

constexpr uint8_t twoContinuations = 0x80;  // allowed only where a lead byte wants them

constexpr PairClass pairClasses[] = {
    {0x01, nibbles(0xC, 0xF), nibbles(0, 15), static_cast<uint16_t>(nibbles(0, 7) | nibbles(0xC, 0xF))},  // lead, no continuation
    {0x02, nibbles(0, 7), nibbles(0, 15), nibbles(8, 0xB)},    // ASCII, then a continuation
    {0x04, nibbles(0xC, 0xC), nibbles(0, 1), nibbles(8, 0xB)}, // C0 or C1: overlong
    {0x08, nibbles(0xE, 0xE), nibbles(0, 0), nibbles(8, 9)},   // E0 80..9F: overlong
    {0x10, nibbles(0xE, 0xE), nibbles(0xD, 0xD), nibbles(0xA, 0xB)},  // ED A0..BF: a surrogate
    {0x20, nibbles(0xF, 0xF), nibbles(4, 15), nibbles(9, 0xB)},       // F4 90.., F5..FF: past U+10FFFF
    {0x40, nibbles(0xF, 0xF), static_cast<uint16_t>(nibbles(0, 0) | nibbles(5, 15)), nibbles(8, 8)},  // F0 80..8F overlong, F5..FF 80..8F
    {twoContinuations, nibbles(8, 0xB), nibbles(0, 15), nibbles(8, 0xB)},
};

struct NibbleTables {
    uint8_t high1[16], low1[16], high2[16];
};

constexpr NibbleTables buildNibbleTables() {
    NibbleTables t{};
    for (const PairClass& c : pairClasses)
        for (int k = 0; k < 16; ++k) {
            if (c.high1 >> k & 1) t.high1[k] = static_cast<uint8_t>(t.high1[k] | c.bit);
            if (c.low1 >> k & 1) t.low1[k] = static_cast<uint8_t>(t.low1[k] | c.bit);
            if (c.high2 >> k & 1) t.high2[k] = static_cast<uint8_t>(t.high2[k] | c.bit);
        }
    return t;
}

constexpr NibbleTables nibbleTables = buildNibbleTables();

struct VectorScan {
    bool valid;      // no error in the chunks
    bool highByte;   // one of them holds a byte of 0x80 or more
};

// Checks `chunks` chunks of 16 bytes from p, which starts at a character
// boundary. A sequence the last chunk leaves open is not judged here.
__attribute__((target("ssse3"))) VectorScan scanChunks(const uint8_t* p, size_t chunks) {
    const __m128i high1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nibbleTables.high1));
    const __m128i low1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nibbleTables.low1));
    const __m128i high2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nibbleTables.high2));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i leadOfThree = _mm_set1_epi8(static_cast<char>(0xE0 - 1));
    const __m128i leadOfFour = _mm_set1_epi8(static_cast<char>(0xF0 - 1));
    const __m128i continuationBit = _mm_set1_epi8(static_cast<char>(twoContinuations));
    // A chunk that leaves a sequence open: its last byte a lead, the one
    // before a lead of three or four, or the one before that a lead of four.
    const __m128i openAtEnd = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xEF),
                                            static_cast<char>(0xDF), static_cast<char>(0xBF));
    __m128i prev = _mm_setzero_si128();
    __m128i error = _mm_setzero_si128();
    __m128i open = _mm_setzero_si128();
    int high = 0;
    for (size_t k = 0; k < chunks; ++k) {
        __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        int mask = _mm_movemask_epi8(in);
        if (mask == 0) {
            // All ASCII: valid unless the last chunk left a sequence open.
            error = _mm_or_si128(error, open);
            open = _mm_setzero_si128();
            prev = in;
            continue;
        }
        high |= mask;
        __m128i prev1 = _mm_alignr_epi8(in, prev, 15);
        __m128i classes = _mm_and_si128(
            _mm_and_si128(_mm_shuffle_epi8(high1, _mm_and_si128(_mm_srli_epi16(prev1, 4), nibble)),
                          _mm_shuffle_epi8(low1, _mm_and_si128(prev1, nibble))),
            _mm_shuffle_epi8(high2, _mm_and_si128(_mm_srli_epi16(in, 4), nibble)));
        __m128i prev2 = _mm_alignr_epi8(in, prev, 14);
        __m128i prev3 = _mm_alignr_epi8(in, prev, 13);
        __m128i wanted = _mm_or_si128(_mm_subs_epu8(prev2, leadOfThree), _mm_subs_epu8(prev3, leadOfFour));
        wanted = _mm_and_si128(_mm_cmpgt_epi8(wanted, _mm_setzero_si128()), continuationBit);
        error = _mm_or_si128(error, _mm_xor_si128(classes, wanted));
        open = _mm_subs_epu8(in, openAtEnd);
        prev = in;
    }
    return {_mm_movemask_epi8(_mm_cmpeq_epi8(error, _mm_setzero_si128())) == 0xFFFF, high != 0};
}

bool vectorScanWorks() {
    static const bool works = __builtin_cpu_supports("ssse3");
    return works;
}

// Where the scalar scan takes over after `end` bytes checked in chunks: the
// start of a sequence that runs past `end`, else `end`.
size_t restartBefore(const uint8_t* p, size_t end) {
    for (size_t back = 1; back <= 3 && back <= end; ++back) {
        uint8_t b = p[end - back];
        if (b < 0x80) break;
        if (b >= 0xC0) {
            size_t length = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            return length > back ? end - back : end;
        }
    }
    return end;
}
#endif

void scanValidity(TextScan& s, const uint8_t* p, size_t n, uint64_t base) {
    size_t i = 0;
    auto fail = [&](size_t at, size_t opened) {
        s.valid = false;
        s.invalidAt = base + at - opened;
    };
    // The open sequence of the last block, and every one this block ends in.
    auto continueOpen = [&]() {
        while (s.pending && i < n) {
            uint8_t b = p[i];
            if (b < s.nextLow || b > s.nextHigh) {
                fail(i, s.opened);
                return false;
            }
            s.nextLow = 0x80;
            s.nextHigh = 0xBF;
            --s.pending;
            ++s.opened;
            ++i;
        }
        return true;
    };
    if (!continueOpen() || s.pending) return;
#ifdef HZ_VECTOR_SCAN
    constexpr size_t vectorFrom = 64;  // below that, the chunks are not worth their setup
    if (n - i >= vectorFrom && vectorScanWorks()) {
        size_t chunks = (n - i) / 16;
        VectorScan v = scanChunks(p + i, chunks);
        if (v.valid) {
            // Else the scalar scan below goes over them again to find the place.
            s.highByte = s.highByte || v.highByte;
            i = restartBefore(p, i + 16 * chunks);
        }
    }
#endif
    while (i < n) {
        if (n - i >= 16 && ((load64(p + i) | load64(p + i + 8)) & highBits) == 0) {
            i += 16;
            continue;
        }
        uint8_t b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        s.highByte = true;
        if (n - i >= 4) {
            if (quickThreeByte(p + i)) {
                i += 3;
                continue;
            }
            Utf8Sequence q = readSequence(p + i, 4);
            if (q.length <= 0) {
                fail(i, 0);
                return;
            }
            i += static_cast<size_t>(q.length);
            continue;
        }
        // The last few bytes: a sequence may go on in the next block.
        LeadRule rule = leadRule(b);
        if (rule.continuations == 0) {
            fail(i, 0);
            return;
        }
        s.pending = rule.continuations;
        s.nextLow = rule.low;
        s.nextHigh = rule.high;
        s.opened = 1;
        ++i;
        if (!continueOpen()) return;
    }
}

// ---- Reading ----

template <DecodePurpose purpose>
DecodeStep decodeText(Utf8Decoder& d, const uint8_t* p, size_t n, uint8_t* out, size_t room) {
    DecodeStep step{0, 0, DecodeStop::done};
    if (d.ended) {
        size_t k = std::min(n, room);
        copyBytes(out, p, k);
        d.taken += k;
        return {k, k, k < n ? DecodeStop::full : DecodeStop::done};
    }
    if (!d.begun && d.carried == 0 && n > 0) {
        // The stream's first bytes. A mark cut at the block's end is carried
        // like any sequence, and `put` knows it when it is whole.
        if (std::memcmp(p, utf8ByteOrderMark, std::min(n, utf8ByteOrderMarkSize)) != 0) {
            d.begun = true;
        } else if (n >= utf8ByteOrderMarkSize) {
            d.begun = true;
            d.markSkipped = true;
            d.taken += utf8ByteOrderMarkSize;
            DecodeStep rest = decodeText<purpose>(d, p + utf8ByteOrderMarkSize, n - utf8ByteOrderMarkSize, out, room);
            rest.read += utf8ByteOrderMarkSize;
            return rest;
        }
    }
    CodeTables* t = nullptr;
    const auto* ctrlZ = static_cast<const uint8_t*>(n ? std::memchr(p, endOfText, n) : nullptr);
    const size_t limit = ctrlZ ? static_cast<size_t>(ctrlZ - p) : n;
    size_t i = 0, w = 0;

    // Puts one character beyond ASCII; false on a stop, which `step` says.
    auto put = [&](uint32_t c) -> bool {
        if (!d.begun) {
            d.begun = true;
            if (c == 0xFEFF) {
                d.markSkipped = true;
                return true;
            }
        }
        if (!t) t = &tables();
        uint16_t entry = entryOf(*t, c);
        if constexpr (purpose == DecodePurpose::edit) {
            if (!comesBack(*t, entry, c)) {
                d.character = c;
                step.stop = DecodeStop::unrepresentable;
                return false;
            }
        }
        if (entry == droppedCode) return true;
        if (room - w < 2) {
            step.stop = DecodeStop::full;
            return false;
        }
        if (entry < lowestCode) {
            out[w] = blankCode.lead;
            out[w + 1] = blankCode.trail;
            ++d.blanked;
        } else {
            out[w] = static_cast<uint8_t>(entry);
            out[w + 1] = static_cast<uint8_t>(entry >> 8);
        }
        w += 2;
        return true;
    };
    auto finish = [&](size_t readFromBlock) {
        step.read = readFromBlock;
        step.written = w;
        d.taken += i;
        if constexpr (purpose == DecodePurpose::edit) d.line += static_cast<uint32_t>(countLines(p, i));
        return step;
    };

    if (d.carried) {
        uint8_t joined[4];
        std::memcpy(joined, d.carry, d.carried);
        size_t added = std::min<size_t>(limit, sizeof joined - d.carried);
        copyBytes(joined + d.carried, p, added);
        Utf8Sequence q = readSequence(joined, d.carried + added);
        if (q.length < 0 && limit == n) {
            // Still cut short: the whole block (fewer bytes than a sequence)
            // joins the carry.
            copyBytes(d.carry + d.carried, p, n);
            d.carried = static_cast<uint8_t>(d.carried + n);
            return {n, 0, DecodeStop::done};
        }
        if (q.length <= 0) return {0, 0, DecodeStop::invalid};
        if (!put(q.character)) return {0, w, step.stop};
        i = static_cast<size_t>(q.length) - d.carried;
        d.taken += d.carried;
        d.carried = 0;
    }

    while (i < limit) {
        if (limit - i >= 8 && room - w >= 8) {
            uint64_t x = load64(p + i);
            uint64_t high = x & highBits;
            store64(out + w, x);  // the ASCII bytes before the first high one count
            if (high == 0) {
                i += 8;
                w += 8;
                continue;
            }
            int ascii = bytesBeforeHigh(high);
            if (ascii > 0) {
                i += static_cast<size_t>(ascii);
                w += static_cast<size_t>(ascii);
                continue;
            }
            if (!t) t = &tables();
            if constexpr (std::endian::native == std::endian::little) {
                // Chinese text: two three-byte characters at a time, for as
                // long as they come.
                constexpr uint64_t pairMask = 0xC0C0F0C0C0F0ull, pairForm = 0x8080E08080E0ull;
                while (limit - i >= 8 && room - w >= 4) {
                    x = load64(p + i);
                    if ((x & pairMask) != pairForm) break;
                    auto c1 = static_cast<uint32_t>((x & 0x0F) << 12 | (x >> 2 & 0xFC0) | (x >> 16 & 0x3F));
                    auto c2 = static_cast<uint32_t>((x >> 12 & 0xF000) | (x >> 26 & 0xFC0) | (x >> 40 & 0x3F));
                    if (c1 < 0x800 || c2 < 0x800) break;  // overlong: the general path refuses it
                    uint16_t e1 = t->code[c1].load(std::memory_order_relaxed);
                    uint16_t e2 = t->code[c2].load(std::memory_order_relaxed);
                    if (e1 < lowestCode || e2 < lowestCode) break;  // also every surrogate
                    if constexpr (purpose == DecodePurpose::edit)
                        if (!comesBack(*t, e1, c1) || !comesBack(*t, e2, c2)) break;
                    std::memcpy(out + w, &e1, 2);
                    std::memcpy(out + w + 2, &e2, 2);
                    i += 6;
                    w += 4;
                }
                if (limit - i < 8 || room - w < 8) continue;
            }
            uint32_t c = quickThreeByte(p + i);
            if (!c) c = quickTwoByte(p + i);
            if (c) {
                uint16_t entry = t->code[c].load(std::memory_order_relaxed);
                bool quick = entry >= lowestCode;
                if constexpr (purpose == DecodePurpose::edit) quick = quick && comesBack(*t, entry, c);
                if (quick) {
                    out[w] = static_cast<uint8_t>(entry);
                    out[w + 1] = static_cast<uint8_t>(entry >> 8);
                    i += c < 0x800 ? 2 : 3;
                    w += 2;
                    continue;
                }
            }
        }
        uint8_t b = p[i];
        if (b < 0x80) {
            if (w == room) {
                step.stop = DecodeStop::full;
                return finish(i);
            }
            out[w++] = b;
            ++i;
            continue;
        }
        Utf8Sequence q = readSequence(p + i, limit - i);
        if (q.length < 0) {
            if (limit < n) break;  // a Ctrl-Z inside the sequence
            size_t rest = n - i;
            std::memcpy(d.carry, p + i, rest);
            d.carried = static_cast<uint8_t>(rest);
            return finish(n);
        }
        if (q.length == 0) {
            step.stop = DecodeStop::invalid;
            return finish(i);
        }
        if (!put(q.character)) return finish(i);
        i += static_cast<size_t>(q.length);
    }
    if (i < limit) {
        step.stop = DecodeStop::invalid;
        return finish(i);
    }
    if (limit < n) {
        // The Ctrl-Z ends the text; it and all after it pass unchanged.
        if (w == room) {
            step.stop = DecodeStop::full;
            return finish(i);
        }
        size_t k = std::min(n - i, room - w);
        std::memcpy(out + w, p + i, k);
        w += k;
        if constexpr (purpose == DecodePurpose::edit) d.line += static_cast<uint32_t>(countLines(p, i));
        d.taken += i + k;
        d.ended = true;
        return {i + k, w, i + k < n ? DecodeStop::full : DecodeStop::done};
    }
    return finish(i);
}

}  // namespace

// ---- The mode ----

bool parseEncodingMode(const char* value, EncodingMode& mode, std::string* err) {
    struct ModeName {
        const char* name;
        EncodingMode mode;
    };
    static constexpr ModeName names[] = {
        {"", EncodingMode::automatic},
        {"auto", EncodingMode::automatic},
        {"GB2312", EncodingMode::gb2312},
        {"UTF-8", EncodingMode::utf8},
        {"UTF8", EncodingMode::utf8},
    };
    if (value == nullptr) value = "";
    for (const ModeName& n : names) {
        if (sameName(value, n.name)) {
            mode = n.mode;
            return true;
        }
    }
    if (err)
        *err = std::string(encodingVariable) + ": unknown value \"" + shownValue(value) +
               "\" (use auto, GB2312 or UTF-8)";
    return false;
}

// ---- The first pass ----

void scanText(TextScan& scan, const uint8_t* bytes, size_t size) {
    if (scanSettled(scan) || size == 0) return;
    const auto* ctrlZ = static_cast<const uint8_t*>(std::memchr(bytes, endOfText, size));
    size_t n = ctrlZ ? static_cast<size_t>(ctrlZ - bytes) : size;
    if (!scan.crlf && n > 0) {
        if (scan.lastWasCr && bytes[0] == lineFeed) scan.crlf = true;
        const uint8_t* at = bytes;
        const uint8_t* end = bytes + n;
        while (!scan.crlf && at < end) {
            at = static_cast<const uint8_t*>(std::memchr(at, carriageReturn, static_cast<size_t>(end - at)));
            if (!at || at + 1 >= end) break;
            if (at[1] == lineFeed) scan.crlf = true;
            ++at;
        }
    }
    if (n > 0) scan.lastWasCr = bytes[n - 1] == carriageReturn;
    for (size_t k = 0; k < n && scan.textBytes + k < utf8ByteOrderMarkSize; ++k)
        if (scan.markMatched == scan.textBytes + k && bytes[k] == utf8ByteOrderMark[scan.markMatched]) ++scan.markMatched;
    scan.byteOrderMark = scan.markMatched == utf8ByteOrderMarkSize;
    scanValidity(scan, bytes, n, scan.textBytes);
    scan.textBytes += n;
    if (ctrlZ) {
        scan.ended = true;
        finishScan(scan);
    }
}

void finishScan(TextScan& scan) {
    if (scan.valid && scan.pending) {
        scan.valid = false;
        scan.invalidAt = scan.textBytes - scan.opened;
    }
    scan.pending = 0;
}

bool chooseReading(EncodingMode mode, const TextScan& scan, TextEncoding& reading) {
    switch (mode) {
    case EncodingMode::gb2312: reading = TextEncoding::gb2312; return true;
    case EncodingMode::utf8: reading = TextEncoding::utf8; return scan.valid;
    case EncodingMode::automatic: break;
    }
    reading = scanSaysUtf8(scan) ? TextEncoding::utf8 : TextEncoding::gb2312;
    return true;
}

TextEncoding chooseWriting(EncodingMode mode, const TextScan& scan, bool localeUtf8) {
    switch (mode) {
    case EncodingMode::gb2312: return TextEncoding::gb2312;
    case EncodingMode::utf8: return TextEncoding::utf8;
    case EncodingMode::automatic: break;
    }
    if (scan.highByte) return scan.valid ? TextEncoding::utf8 : TextEncoding::gb2312;
    return localeUtf8 ? TextEncoding::utf8 : TextEncoding::gb2312;
}

bool localeWritesUtf8() {
    locale_t user = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) return false;  // as setlocale would leave it: the C locale
    const char* codeset = ::nl_langinfo_l(CODESET, user);
    bool utf8 = codeset != nullptr && (sameName(codeset, "UTF-8") || sameName(codeset, "UTF8"));
    ::freelocale(user);
    return utf8;
}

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

// ---- Reading ----

Utf8Sequence readUtf8Sequence(const uint8_t* p, size_t size) { return readSequence(p, size); }

DecodeStep decodeUtf8(Utf8Decoder& decoder, const uint8_t* bytes, size_t size, uint8_t* out, size_t room) {
    if (decoder.purpose == DecodePurpose::edit) return decodeText<DecodePurpose::edit>(decoder, bytes, size, out, room);
    return decodeText<DecodePurpose::print>(decoder, bytes, size, out, room);
}

DecodeStop finishDecode(Utf8Decoder& decoder) {
    return decoder.carried && !decoder.ended ? DecodeStop::invalid : DecodeStop::done;
}

// ---- Writing ----

EncodeStep encodeUtf8(Utf8Encoder& e, const uint8_t* p, size_t n, uint8_t* out, size_t room) {
    if (e.ended) {
        size_t k = std::min(n, room);
        copyBytes(out, p, k);
        e.taken += k;
        return {k, k, k < n ? EncodeStop::full : EncodeStop::done};
    }
    const CodeTables* t = nullptr;
    const bool crlf = e.lineEnds == LineEnds::crlf;
    EncodeStop stop = EncodeStop::done;
    size_t i = 0, w = 0;
    size_t fromBefore = 0;  // bytes taken from before this block: a carried lead byte

    // Puts the character of (leadByte, trail); false on a stop.
    auto put = [&](uint8_t leadByte, uint8_t trail) -> bool {
        if (!t) t = &tables();
        uint32_t packed = writingOf(*t, leadByte, trail, nullptr);
        if (packed == 0) {
            stop = EncodeStop::unwritable;
            return false;
        }
        size_t length = packedLength(packed);
        if (room - w < length) {
            stop = EncodeStop::full;
            return false;
        }
        for (size_t k = 0; k < length; ++k) out[w + k] = static_cast<uint8_t>(packed >> (8 * k));
        w += length;
        return true;
    };
    auto finish = [&](size_t read) {
        e.taken += fromBefore + i;
        e.line += static_cast<uint32_t>(countLines(p, i));
        return EncodeStep{read, w, stop};
    };

    if (e.carried) {
        if (n == 0) return {0, 0, EncodeStop::done};
        if (!put(e.lead, p[0])) return {0, w, stop};
        e.carried = false;
        fromBefore = 1;
        i = 1;
    }
    while (i < n) {
        if (n - i >= 8 && room - w >= 8) {
            uint64_t x = load64(p + i);
            if ((x & highBits) == 0 && !holdsByte(x, endOfText) && !(crlf && holdsByte(x, lineFeed))) {
                store64(out + w, x);
                i += 8;
                w += 8;
                continue;
            }
        }
        uint8_t b = p[i];
        if (b < 0x80) {
            bool expand = b == lineFeed && crlf;
            if (room - w < (expand ? 2u : 1u)) {
                stop = EncodeStop::full;
                return finish(i);
            }
            if (expand) out[w++] = carriageReturn;
            out[w++] = b;
            ++i;
            if (b == endOfText) {
                // What follows the end of the text passes as it is.
                size_t k = std::min(n - i, room - w);
                std::memcpy(out + w, p + i, k);
                e.taken += fromBefore + i + k;
                e.line += static_cast<uint32_t>(countLines(p, i));
                e.ended = true;
                w += k;
                return {i + k, w, i + k < n ? EncodeStop::full : EncodeStop::done};
            }
            continue;
        }
        if (i + 1 == n) {
            e.carried = true;
            e.lead = b;
            return finish(n);  // the lead is read, but taken with its trail
        }
        if constexpr (std::endian::native == std::endian::little) {
            if (room - w >= 4) {
                if (!t) t = &tables();
                uint32_t packed = writingOf(*t, b, p[i + 1], nullptr);
                if (packed) {
                    std::memcpy(out + w, &packed, 4);  // room for 4; only its length counts
                    w += packedLength(packed);
                    i += 2;
                    continue;
                }
            }
        }
        if (!put(b, p[i + 1])) return finish(i);
        i += 2;
    }
    return finish(i);
}

EncodeStop finishEncode(Utf8Encoder& encoder) {
    return encoder.carried && !encoder.ended ? EncodeStop::unwritable : EncodeStop::done;
}
