// BDF 2.1, the X Window System's text font format that bdftopcf, bdf2psf,
// FontForge and u8g2's bdfconv read. The suite's cell is 16 pixels from the
// top of the ascent (14 above the baseline, 2 below); each glyph carries the
// whole cell as its bitmap, so every tool sees rows of one height.
#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <vector>

#include "font/exchange_formats.h"
#include "font/exchange_text.h"

// Ascent and descent add up to glyphRows, so changing the ascent moves the baseline and leaves the
// cell's height alone.
static constexpr int cellAscent = 14;
static constexpr int cellDescent = glyphRows - cellAscent;
static constexpr int pointSize = 160;    // tenths of a point: 16 pixels at 75 dpi
static constexpr int resolution = 75;    // dots per inch, the usual X resolution for bitmaps
// SWIDTH is in thousandths of the em, so this factor holds for one size and resolution only. The
// assertion below checks it: 60 * 16 * 75 = 72000 = 1000 * 72.
static constexpr int scalableUnit = 60;  // SWIDTH of one pixel: 1000 * 72 / (16 * 75)
static_assert(scalableUnit * glyphRows * resolution == 1000 * 72, "SWIDTH is 1000 for an em of 16 points");
// numberOf refuses anything beyond this on either side of zero, so the sums readBdf makes of
// offsets and sizes stay far from overflowing a long, even a 32-bit one.
static constexpr long largestNumber = 1 << 20;  // no BDF of a 16-pixel font comes near

// The family in the XLFD: the font file's name, without the characters the
// XLFD reserves.
static std::string familyName(std::string_view name) {
    // A hyphen separates the fields of an XLFD, so one inside the name would shift all that
    // follow. The test goes byte by byte: "my-font 2" becomes "my_font_2", and a character of
    // several bytes becomes as many underscores. An empty name gives "hz", so the field is never
    // blank.
    std::string family;
    for (char ch : name) {
        bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '.' ||
                     ch == '_' || ch == '+';
        family += plain ? ch : '_';
    }
    return family.empty() ? "hz" : family;
}

// The attribute lets the compiler check the arguments against the format. vsnprintf stops at the
// buffer's end, so one call adds at most 159 characters.
__attribute__((format(printf, 2, 3))) static void put(std::string& out, const char* format, ...) {
    char line[160];
    va_list values;
    va_start(values, format);
    std::vsnprintf(line, sizeof line, format, values);
    va_end(values);
    out += line;
}

// Writes the header, the properties and then the glyphs in the order given, without sorting or
// dropping any. What it writes about the cell must agree with what readBdf computes from it:
// ascent 14 and a box of height 16 at offset -2 put the first bitmap row at 14 - (-2 + 16) = 0,
// the top of the cell.
std::string bdfOf(const ExchangeGlyphs& glyphs, std::string_view name) {
    std::string family = familyName(name);
    std::string out;
    put(out, "STARTFONT 2.1\n");
    // These fields repeat the properties below (sizes, resolution, spacing, average width,
    // charset), so a change to one needs the same change to the other.
    put(out, "FONT -hz-%s-Medium-R-Normal--%d-%d-%d-%d-C-%d-ISO10646-1\n", family.c_str(), glyphRows, pointSize,
        resolution, resolution, glyphColumns * 10);
    put(out, "SIZE %d %d %d\n", glyphRows, resolution, resolution);
    // The last number is the box's lower edge relative to the baseline; -2 puts the bottom two
    // rows below it.
    put(out, "FONTBOUNDINGBOX %d %d 0 %d\n", glyphColumns, glyphRows, -cellDescent);
    // The average width is the cell's, as bdf2psf wants a whole number of
    // pixels; the ASCII glyphs are half a cell, as in a console font.
    std::string properties;
    const std::string quotedFamily = "\"" + family + "\"";
    // Strings carry their quotes here and numbers go bare, since that is how BDF tells the two
    // apart. AVERAGE_WIDTH is in tenths of a pixel, so 16 pixels give 160.
    const std::pair<const char*, std::string> values[] = {
        {"FOUNDRY", "\"hz\""},
        {"FAMILY_NAME", quotedFamily},
        {"WEIGHT_NAME", "\"Medium\""},
        {"SLANT", "\"R\""},
        {"SETWIDTH_NAME", "\"Normal\""},
        {"ADD_STYLE_NAME", "\"\""},
        {"PIXEL_SIZE", std::to_string(glyphRows)},
        {"POINT_SIZE", std::to_string(pointSize)},
        {"RESOLUTION_X", std::to_string(resolution)},
        {"RESOLUTION_Y", std::to_string(resolution)},
        {"SPACING", "\"C\""},
        {"AVERAGE_WIDTH", std::to_string(glyphColumns * 10)},
        {"CHARSET_REGISTRY", "\"ISO10646\""},
        {"CHARSET_ENCODING", "\"1\""},
        {"FONT_ASCENT", std::to_string(cellAscent)},
        {"FONT_DESCENT", std::to_string(cellDescent)},
        {"DEFAULT_CHAR", std::to_string(firstExportedAscii)},
    };
    // The count comes from the table, so a property added above keeps it right.
    put(out, "STARTPROPERTIES %zu\n", std::size(values));
    for (const auto& [key, value] : values) out += std::string(key) + " " + value + "\n";
    put(out, "ENDPROPERTIES\n");
    put(out, "CHARS %zu\n", glyphs.size());
    for (const ExchangeGlyph& glyph : glyphs) {
        // Up to U+FFFF the name is "uni" and four digits, as in uni4E00; beyond that it is "u" and
        // as many digits as needed, as in u20000.
        put(out, glyph.character > 0xFFFF ? "STARTCHAR u%X\n" : "STARTCHAR uni%04X\n", glyph.character);
        put(out, "ENCODING %u\n", glyph.character);
        // 960 for a glyph 16 pixels wide, 480 for one of 8.
        put(out, "SWIDTH %d 0\n", glyph.width * scalableUnit);
        put(out, "DWIDTH %d 0\n", glyph.width);
        put(out, "BBX %d %d 0 %d\n", glyph.width, glyphRows, -cellDescent);
        put(out, "BITMAP\n");
        for (int r = 0; r < glyphRows; ++r) {
            appendHexByte(out, glyph.rows[2 * r]);
            // A narrow glyph is a single byte a row, which matches its BBX width of 8. Its right
            // byte is not written, so its ink has to be in the left one.
            if (glyph.width == glyphColumns) appendHexByte(out, glyph.rows[2 * r + 1]);
            out += '\n';
        }
        put(out, "ENDCHAR\n");
    }
    put(out, "ENDFONT\n");
    return out;
}

namespace {

// The words of a line, split at blanks.
std::vector<std::string_view> wordsOf(std::string_view line) {
    // The words are views into the line, good only as long as the text behind it. A run of blanks
    // makes no empty word, and a blank line gives no words. Quotes mean nothing here: a quoted
    // value with a blank inside is split too.
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

std::optional<long> numberOf(std::string_view word) {
    // The whole word has to be the number: "12x", "+5" and an empty word all give nullopt, as does
    // a value out of range.
    long value = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc{} || end != word.data() + word.size() || value < -largestNumber || value > largestNumber)
        return std::nullopt;
    return value;
}

// The numbers after a keyword; false unless there are `count` of them.
bool numbersOf(const std::vector<std::string_view>& words, size_t count, long* values) {
    // Words past the ones asked for are ignored. On failure the values before the bad word may
    // already be stored, so the caller must give up on them, as readBdf does.
    if (words.size() < count + 1) return false;
    for (size_t i = 0; i < count; ++i) {
        auto v = numberOf(words[i + 1]);
        if (!v) return false;
        values[i] = *v;
    }
    return true;
}

// Strips one pair of quotes. The length test keeps a lone quote from counting as both ends.
std::string unquoted(std::string_view word) {
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"') word = word.substr(1, word.size() - 2);
    return std::string(word);
}

// Folds ASCII letters only and without the locale, so "iso10646" equals "ISO10646".
bool sameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'a' && x <= 'z' ? x - 32 : x) == (y >= 'a' && y <= 'z' ? y - 32 : y);
           });
}

// One glyph being read, between STARTCHAR and ENDCHAR.
struct BdfGlyph {
    long encoding = -1;             // -1: unencoded
    // A glyph without DWIDTH keeps this default and so comes out wide.
    long advance = glyphColumns;    // DWIDTH
    long box[4] = {0, 0, 0, 0};     // BBX: width, height, x and y offsets
    bool boxed = false;             // a BBX was given
    bool inBitmap = false;          // after BITMAP
    int row = 0;                    // bitmap rows read
    // Starts blank, since the bitmap rows only ever set bits in it.
    ExchangeGlyph glyph{};
};

}  // namespace

// Reads line by line in four states: before STARTFONT, between glyphs (`current` empty), inside a
// glyph, and inside its bitmap. Only ENDFONT outside a glyph gives success, and text after it is
// not looked at. Glyphs are kept in file order, duplicates included. After a failure `glyphs`
// still holds those finished before it.
bool readBdf(std::string_view text, ExchangeGlyphs& glyphs, std::string* err) {
    glyphs.clear();
    // A negative ascent stands for none given; the font's box then serves in its place.
    long ascent = -1, fontBox[4] = {0, 0, 0, 0};
    bool started = false, fontBoxed = false;
    std::optional<BdfGlyph> current;
    std::string_view line;
    int number = 0;
    // Holds `number` by reference, so the message names the line being read at the time of the
    // failure.
    auto fail = [&](const std::string& reason) {
        *err = lineError(number, reason);
        return false;
    };
    while (nextLine(text, line)) {
        ++number;
        std::vector<std::string_view> words = wordsOf(line);
        // Blank lines are counted for the messages but skipped everywhere, even between bitmap
        // rows.
        if (words.empty()) continue;
        std::string_view key = words[0];
        if (!started) {
            if (key != "STARTFONT") return fail("no STARTFONT: not a BDF font");
            started = true;
            continue;
        }
        if (!current) {
            if (key == "FONTBOUNDINGBOX") {
                if (!numbersOf(words, 4, fontBox)) return fail("FONTBOUNDINGBOX needs four numbers");
                fontBoxed = true;
            } else if (key == "FONT_ASCENT") {
                if (!numbersOf(words, 1, &ascent)) return fail("FONT_ASCENT needs a number");
            } else if (key == "CHARSET_REGISTRY" && words.size() >= 2) {
                std::string registry = unquoted(words[1]);
                if (!sameWord(registry, "ISO10646"))
                    return fail("the font's characters are " + registry + ", not Unicode (ISO10646)");
            } else if (key == "STARTCHAR") {
                // Rows are placed in the cell as they are read, so the height of the ascent has to
                // be known before the first glyph.
                if (ascent < 0 && !fontBoxed) return fail("no FONT_ASCENT or FONTBOUNDINGBOX before the glyphs");
                current.emplace();
            } else if (key == "ENDFONT") {
                return true;
            }
            continue;
        }
        BdfGlyph& g = *current;
        // Until ENDCHAR each line is taken as a row, never as a keyword. ENDCHAR may come early;
        // the rows not given stay blank.
        if (g.inBitmap && key != "ENDCHAR") {
            if (words.size() != 1 || key.size() % 2 != 0 ||
                std::any_of(key.begin(), key.end(), [](char ch) { return hexDigitValue(ch) < 0; }))
                return fail("a bitmap row is not hexadecimal");
            if (g.row >= g.box[1]) return fail("more bitmap rows than BBX says");
            // Without FONT_ASCENT the top is the font box's height plus its offset: 16 + -2 = 14.
            long top = (ascent >= 0 ? ascent : fontBox[1] + fontBox[3]);
            // The difference is the number of cell rows above the glyph's box. With a top of 14, a
            // box 10 high on the baseline starts at row 14 - (0 + 10) = 4.
            long cellRow = top - (g.box[3] + g.box[1]) + g.row++;
            // Digits past the box's width are padding and are not looked at: a box 12 wide with
            // FFF0 gives 12 columns. A row shorter than the box leaves the rest blank.
            long columns = std::min<long>(g.box[0], static_cast<long>(key.size()) * 4);
            for (long j = 0; j < columns; ++j) {
                // Each digit holds four pixels, the highest bit leftmost: column 5 is the second
                // digit's bit 4. Blank pixels are skipped before the bounds test, so a large box
                // is fine while its ink fits.
                if (!(hexDigitValue(key[static_cast<size_t>(j / 4)]) & (8 >> (j % 4)))) continue;
                long cellColumn = g.box[2] + j;
                if (cellRow < 0 || cellRow >= glyphRows || cellColumn < 0 || cellColumn >= glyphColumns) {
                    // Not an error yet: fontOfGlyphs refuses such a glyph only if its character
                    // has a place in the font.
                    g.glyph.outside = true;
                    continue;
                }
                // Column 9 goes to the row's second byte as 0x40.
                g.glyph.rows[2 * cellRow + cellColumn / 8] |= static_cast<uint8_t>(0x80 >> (cellColumn % 8));
            }
            continue;
        }
        if (key == "ENCODING") {
            if (!numbersOf(words, 1, &g.encoding)) return fail("ENCODING needs a number");
        } else if (key == "DWIDTH") {
            long advance[2];
            if (!numbersOf(words, 2, advance)) return fail("DWIDTH needs two numbers");
            // The vertical advance must be there but is not used.
            g.advance = advance[0];
        } else if (key == "BBX") {
            // The offsets may be negative, and a size of zero is accepted.
            if (!numbersOf(words, 4, g.box) || g.box[0] < 0 || g.box[1] < 0) return fail("BBX needs four numbers");
            g.boxed = true;
        } else if (key == "BITMAP") {
            if (!g.boxed) return fail("BITMAP before BBX");
            g.inBitmap = true;
        } else if (key == "ENDCHAR") {
            if (g.encoding >= 0 && g.encoding <= 0x10FFFF) {
                ExchangeGlyph glyph = g.glyph;
                glyph.character = static_cast<uint32_t>(g.encoding);
                // An advance of 8 alone does not make a glyph narrow: ink in the right half makes
                // it wide, since users of a narrow glyph read only the left bytes and would lose
                // that ink.
                bool rightHalfBlank = true;
                for (int r = 0; r < glyphRows; ++r) rightHalfBlank = rightHalfBlank && glyph.rows[2 * r + 1] == 0;
                glyph.width = g.advance <= narrowWidth && rightHalfBlank ? narrowWidth : glyphColumns;
                glyphs.push_back(glyph);
            }
            current.reset();
        }
    }
    if (!started) return fail("no STARTFONT: not a BDF font");
    // The text ran out before ENDFONT; the line named is the last one read.
    return fail(current ? "the font ends inside a glyph" : "no ENDFONT: the font is cut short");
}
