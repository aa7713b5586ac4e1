// The reading loop: every character of the input into the module's
// LineImage, and every line out. A module instantiates printLines with its
// own operations, so that a character costs a direct call rather than one
// through a pointer; the line's width and the place in the input stay in
// registers.
//
// Two loops share the line: one over GB2312 bytes (a GB2312 text, or one
// the input converted from GB18030 or Big5), one over UTF-8 as it was read,
// which decodes and looks up each character itself (print/text_input.h,
// `rawUtf8`), so that a UTF-8 text is gone over once, not decoded into a
// block and then read again. An `auto` text starts in the first and moves to
// the second at its first block beyond ASCII. Where a processor is spare,
// a long UTF-8 text is read and decoded on a second thread while this one
// draws (print/cell_stream.h), with the same reading of its bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "print/cell_stream.h"
#include "print/print_driver.h"

namespace readingLoop {

// The GB2312 loop, from the input's place with `lineWidth` of the line
// filled; returns the line's width when the text ends, or when the input
// turned to UTF-8 (`rawUtf8`), its block then waiting from `next`.
template <int (*addAscii)(PrintRun&, int, uint8_t), int (*addGlyph)(PrintRun&, int, GlyphIndex),
          void (*flushLine)(PrintRun&, int)>
int printGb2312(PrintRun& run, int lineWidth) {
    TextInput& input = run.input;
    const uint8_t* at = input.bytes + input.next;
    const uint8_t* end = input.bytes + input.end;
    const int maxcol = run.settings.maxcol;

    auto endOfLine = [&]() {
        flushLine(run, lineWidth);
        lineWidth = 0;
    };
    for (;;) {
        // Every byte before the block's last one has the next byte beside
        // it, so a character there needs no look at the block's end: the
        // common case, a two-byte character first.
        for (const uint8_t* last = at < end ? end - 1 : end; at < last;) {
            const uint8_t c = *at;
            if (c & 0x80) {
                // A decoded block holds its marked characters whole.
                if (c == characterMark && input.utf8) [[unlikely]] {
                    lineWidth = addGlyph(run, lineWidth, unicodeGlyph(run, markedCharacter(at)));
                    at += markedSize;
                } else {
                    lineWidth = addGlyph(run, lineWidth, glyphIndexOf(c, at[1]));
                    at += 2;
                }
            } else {
                ++at;
                if (c == '\n') {
                    endOfLine();
                    continue;
                }
                lineWidth = addAscii(run, lineWidth, c);
            }
            if (lineWidth >= maxcol) endOfLine();
        }
        if (at == end) {
            if (!refillTextInput(input)) break;
            if (input.rawUtf8) return lineWidth;
            at = input.bytes;
            end = input.bytes + input.end;
            continue;
        }
        // The block's last byte. The trail byte of a lead byte is whatever
        // comes first in the next block, a line feed included; a lead byte
        // with nothing after it prints nothing. (A block beyond ASCII is
        // never printed as GB2312 before the text turns out to be UTF-8, so
        // no lead byte is left when it does.)
        const uint8_t c = *at++;
        if (c & 0x80) {
            if (!refillTextInput(input)) break;
            at = input.bytes;
            end = input.bytes + input.end;
            lineWidth = addGlyph(run, lineWidth, glyphIndexOf(c, *at++));
        } else if (c == '\n') {
            endOfLine();
            continue;
        } else {
            lineWidth = addAscii(run, lineWidth, c);
        }
        if (lineWidth >= maxcol) endOfLine();
    }
    input.next = input.end = 0;
    return lineWidth;
}

// The little-endian number of the four bytes at p.
inline uint32_t load32(const uint8_t* p) {
    uint8_t b[4];
    std::memcpy(b, p, sizeof b);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

// The line the module draws, as the UTF-8 loop and the second thread's
// drawer hand it each character: the line ends after the character that
// brings it to `maxcol` or beyond.
template <int (*addAscii)(PrintRun&, int, uint8_t), int (*addGlyph)(PrintRun&, int, GlyphIndex),
          void (*flushLine)(PrintRun&, int)>
struct DrawnLine {
    PrintRun& run;
    int lineWidth;
    const int maxcol;

    [[gnu::always_inline]] void room() {}
    [[gnu::always_inline]] void ascii(uint8_t c) {
        lineWidth = addAscii(run, lineWidth, c);
        if (lineWidth >= maxcol) lineEnd();
    }
    [[gnu::always_inline]] void glyph(GlyphIndex index) {
        lineWidth = addGlyph(run, lineWidth, index);
        if (lineWidth >= maxcol) lineEnd();
    }
    [[gnu::always_inline]] void unicode(uint32_t character) { glyph(unicodeGlyph(run, character)); }
    [[gnu::always_inline]] void lineEnd() {
        flushLine(run, lineWidth);
        lineWidth = 0;
    }
};

// The UTF-8 text from the input's place to its end, each character handed
// to `cells` (a DrawnLine, or the second thread's tokens): room() before
// it, then ascii(c), glyph(index) of its GB2312 code, unicode(character)
// for one without a code, or lineEnd(). The text mode (every CR dropped,
// the text over at a Ctrl-Z) and the decoding are done on the bytes as read.
// A sequence that is no UTF-8 (the text changed since it was scanned) ends
// the text there.
template <typename Cells>
void readUtf8Text(TextInput& input, Cells& cells) {
    const uint16_t* const codes = characterCodes();
    const uint8_t* at = input.window + input.next;
    const uint8_t* end = input.window + input.end;

    auto glyphOfCode = [](uint16_t code) {
        return glyphIndexOf(static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8));
    };
    for (;;) {
        // Every character before `stop` has four bytes after its start in
        // the block, so the longest sequence needs no look at the block's
        // end; the last three bytes wait for the next block, unless the input
        // is over, when the zeros after the block cut any sequence short.
        const uint8_t* stop = input.ended ? end : end - std::min<ptrdiff_t>(end - at, 3);
        while (at < stop) {
            cells.room();
            const uint8_t c = *at;
            if (c < 0x80) {
                ++at;
                if (c < ' ') {
                    if (c == '\n') {
                        cells.lineEnd();
                        continue;
                    }
                    if (c == '\r') continue;
                    if (c == endOfText) {
                        input.ended = true;
                        input.next = input.end = 0;
                        return;
                    }
                }
                cells.ascii(c);
            } else {
                // Chinese text: three bytes, 1110xxxx 10xxxxxx 10xxxxxx, of a
                // character with a code.
                const uint32_t x = load32(at);
                const uint32_t character = (x & 0x0F) << 12 | (x >> 2 & 0xFC0) | (x >> 16 & 0x3F);
                uint16_t code = 0;
                if ((x & 0xC0C0F0) == 0x8080E0 && character >= 0x800) code = codes[character];
                if (code != 0) {
                    at += 3;
                    cells.glyph(glyphOfCode(code));
                } else {
                    // Anything else: the whole rule (overlong forms, surrogates,
                    // the planes beyond the first), and UNIFONT.16 for a
                    // character without a code.
                    const Utf8Sequence q = readUtf8Sequence(at, static_cast<size_t>(end - at));
                    if (q.length <= 0) {
                        noteTextNotUtf8(input);
                        input.next = input.end = 0;
                        return;
                    }
                    at += q.length;
                    code = q.character < codedCharacters ? codes[q.character] : 0;
                    if (code != 0) cells.glyph(glyphOfCode(code));
                    else cells.unicode(q.character);
                }
            }
        }
        if (input.ended) break;
        refillUtf8Text(input, at);
        at = input.window + input.next;
        end = input.window + input.end;
    }
    input.next = input.end = 0;
}

// The UTF-8 loop: the text into the module's line, on this thread. Each
// loop is a function of its own, so that the compiler builds the module's
// operations into each.
template <int (*addAscii)(PrintRun&, int, uint8_t), int (*addGlyph)(PrintRun&, int, GlyphIndex),
          void (*flushLine)(PrintRun&, int)>
[[gnu::noinline]] int printUtf8(PrintRun& run, int lineWidth) {
    DrawnLine<addAscii, addGlyph, flushLine> line{run, lineWidth, run.settings.maxcol};
    readUtf8Text(run.input, line);
    return line.lineWidth;
}

// The same with the text read and decoded on a second thread (print/
// cell_stream.h) and drawn here as its tokens come; false, with nothing
// read, when no thread could be started.
template <int (*addAscii)(PrintRun&, int, uint8_t), int (*addGlyph)(PrintRun&, int, GlyphIndex),
          void (*flushLine)(PrintRun&, int)>
[[gnu::noinline]] bool printUtf8OnTwoThreads(PrintRun& run, int& lineWidth) {
    CellStream& stream = theCellStream();
    CellMaker maker(run.input, stream);
    if (!maker.running()) return false;
    DrawnLine<addAscii, addGlyph, flushLine> line{run, lineWidth, run.settings.maxcol};
    for (bool last = false; !last;) {
        const CellBlock& block = stream.blockToUse();
        const uint16_t* t = block.tokens;
        for (const uint16_t* const end = t + block.size; t < end;) {
            const uint16_t token = *t++;
            if (token >= cellToken::glyph) {
                line.glyph(static_cast<GlyphIndex>(token - cellToken::glyph));
            } else if (token < cellToken::lineEnd) {
                line.ascii(static_cast<uint8_t>(token));
            } else if (token == cellToken::lineEnd) {
                line.lineEnd();
            } else if (token == cellToken::unicode) {
                line.unicode(t[0] | static_cast<uint32_t>(t[1]) << 16);
                t += 2;
            } else {
                line.glyph(-1);
            }
        }
        last = block.last;
        stream.giveBack();
    }
    lineWidth = line.lineWidth;
    return true;
}

}  // namespace readingLoop

template <int (*addAscii)(PrintRun&, int, uint8_t), int (*addGlyph)(PrintRun&, int, GlyphIndex),
          void (*flushLine)(PrintRun&, int)>
void printLines(PrintRun& run) {
    int lineWidth = 0;
    if (!run.input.rawUtf8) lineWidth = readingLoop::printGb2312<addAscii, addGlyph, flushLine>(run, lineWidth);
    if (run.input.rawUtf8 &&
        !(worthASecondThread(run.input) &&
          readingLoop::printUtf8OnTwoThreads<addAscii, addGlyph, flushLine>(run, lineWidth))) {
        lineWidth = readingLoop::printUtf8<addAscii, addGlyph, flushLine>(run, lineWidth);
    }
    if (lineWidth != 0) flushLine(run, lineWidth);
}
