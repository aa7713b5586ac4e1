// A UTF-8 text's cells made on a second processor while the module draws
// them on the first. Reading and decoding a character costs about what
// drawing its glyph does, so on a machine with a processor to spare the two
// halves of a long print run side by side.
//
// Model. The maker (makeUtf8Cells, on its own thread) reads the input from
// where the reading loop stands (the rest of an ordinary file through
// readers of its own, print/read_ahead.h), with the loop's own reading of UTF-8
// (readUtf8Text, print/reading_loop.h), and turns each character into a
// 16-bit token: an ASCII byte, the end of a line, or a glyph of the font
// copy; a character drawn from UNIFONT.16 takes three. Tokens travel in
// blocks through a ring of four. The drawer (printUtf8OnTwoThreads, on the
// program's thread) hands them to the module's line as the loop would, and
// keeps the line's width, the page and the output: the bytes printed are the
// loop's.
//
// Threads: while a CellMaker runs, the input (TextInput) is the maker's
// alone, the run's glyphs and output the drawer's; a glyph of UNIFONT.16 is
// looked up by the drawer, which owns the slots they are kept in. The last
// block says the text is over; the input then tells why, as after the loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>

#include "print/block_ring.h"
#include "print/print_driver.h"

namespace cellToken {
// Below 0x80: that ASCII byte (never LF, CR or Ctrl-Z).
constexpr uint16_t lineEnd = 0x80;
constexpr uint16_t unicode = 0x81;  // then the character's low 16 bits and its high bits
constexpr uint16_t blank = 0x82;    // a glyph no index names
constexpr uint16_t glyph = 0x8000;  // + the index of a glyph of the font copy
constexpr int longest = 3;          // tokens one character can take
}  // namespace cellToken

struct CellBlock {
    static constexpr size_t capacity = 16 * 1024;
    size_t size = 0;    // tokens that hold cells
    bool last = false;  // the text ends after these
    uint16_t tokens[capacity];
};

using CellStream = BlockRing<CellBlock, 4>;

// The one stream of the program.
CellStream& theCellStream();

// Reads and decodes the rest of a `rawUtf8` input into the stream, up to and
// including a last block.
void makeUtf8Cells(TextInput& input, CellStream& stream);

// Whether a print is better made on two threads: a processor to spare, and
// more of the text to read than the block at hand.
bool worthASecondThread(const TextInput& input);

// makeUtf8Cells on a thread of its own, joined when this ends.
class CellMaker {
public:
    CellMaker(TextInput& input, CellStream& stream);
    ~CellMaker();
    CellMaker(const CellMaker&) = delete;
    CellMaker& operator=(const CellMaker&) = delete;

    // False when no thread could be started; nothing was read then.
    bool running() const { return thread_.joinable(); }

private:
    std::thread thread_;
};
