/*
 * Runs the maker's side of the two-thread print: the reading loop calls Tokens for what it
 * decodes, Tokens packs that into ring blocks, and the block marked last ends the stream.
 * CellMaker owns the thread this runs on.
 */
#include "print/cell_stream.h"

#include <optional>

#include "print/read_ahead.h"
#include "print/reading_loop.h"
#include "print/second_thread.h"

CellStream& theCellStream() {
    static CellStream stream;
    return stream;
}

namespace {

// readUtf8Text's cells as tokens, block after block.
class Tokens {
public:
    explicit Tokens(CellStream& stream) : stream_(stream) { begin(); }

    void room() {
        // The adders don't check for space, so this must run before each character. With 16384
        // tokens a block, a character may still begin at 16381 and fill it exactly; from 16382 on
        // the block is handed over.
        if (out_ > full_) [[unlikely]] {
            handOver(false);
            begin();
        }
    }
    void ascii(uint8_t c) { *out_++ = c; }
    void glyph(GlyphIndex index) {
        *out_++ = index >= 0 ? static_cast<uint16_t>(cellToken::glyph + index) : cellToken::blank;
    }
    // U+1F600 goes out as 0x81, 0xF600, 0x0001.
    void unicode(uint32_t character) {
        *out_++ = cellToken::unicode;
        *out_++ = static_cast<uint16_t>(character);
        *out_++ = static_cast<uint16_t>(character >> 16);
    }
    void lineEnd() { *out_++ = cellToken::lineEnd; }

    void handOver(bool last) {
        block_->size = static_cast<size_t>(out_ - block_->tokens);
        block_->last = last;
        stream_.handOver();
    }

private:
    void begin() {
        block_ = stream_.blockToFill();
        out_ = block_->tokens;
        // A character is only begun where its longest form still fits.
        full_ = block_->tokens + CellBlock::capacity - cellToken::longest;
    }

    CellStream& stream_;
    CellBlock* block_ = nullptr;
    uint16_t* out_ = nullptr;
    uint16_t* full_ = nullptr;
};

}  // namespace

void makeUtf8Cells(TextInput& input, CellStream& stream) {
    // The maker's reads are on its way too: the rest of an ordinary file
    // comes from readers of its own.
    int64_t from = 0, size = 0;
    std::optional<ReadAhead> ahead;
    if (restOfUtf8Text(input, from, size)) {
        ahead.emplace(input.fd, from, size, 2 + ReadAhead::readers);
        if (ahead->running()) input.ahead = &*ahead;
    }
    Tokens tokens(stream);
    readingLoop::readUtf8Text(input, tokens);
    // `ahead` ends with this function while `input` lives on, so the pointer must not stay behind.
    input.ahead = nullptr;
    // Sent even when it holds no tokens, since the drawer learns of the end only from `last`.
    tokens.handOver(true);
}

bool worthASecondThread(const TextInput& input) { return takeThreads(2, !input.ended); }

CellMaker::CellMaker(TextInput& input, CellStream& stream)
    : thread_(startBeside([&input, &stream] { makeUtf8Cells(input, stream); })) {}

// The join waits until the maker has handed over its last block; with the ring full and nobody
// taking blocks it would not return.
CellMaker::~CellMaker() {
    if (thread_.joinable()) thread_.join();
}
