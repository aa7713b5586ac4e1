#include "print/cell_stream.h"

#include <chrono>
#include <system_error>

#include "platform/processors.h"
#include "print/cell_stream_test_hooks.h"
#include "print/reading_loop.h"

namespace {

// A block takes the other side some 20 microseconds. A wait first looks
// that long, then hands its processor over while it looks (the other side
// may be on the same one), and sleeps only when the other side is held up
// for long (a printer that takes no more): a sleeper is woken on the
// processor of the side that wakes it, where the two then take turns.
constexpr auto spinFor = std::chrono::microseconds(50);
constexpr auto yieldFor = std::chrono::milliseconds(5);

}  // namespace

template <typename Ready>
void CellStream::waitFor(const std::atomic<uint32_t>& counter, Ready ready) {
    auto lookFor = [&](std::chrono::steady_clock::time_point until, bool yield) {
        do {
            for (int i = 0; i < 64; ++i)
                if (ready(counter.load(std::memory_order_acquire))) return true;
            if (yield) std::this_thread::yield();
        } while (std::chrono::steady_clock::now() < until);
        return false;
    };
    if (ready(counter.load(std::memory_order_acquire))) return;
    const auto began = std::chrono::steady_clock::now();
    if (lookFor(began + spinFor, false) || lookFor(began + yieldFor, true)) return;
    std::unique_lock<std::mutex> lock(mutex_);
    sleepers_.fetch_add(1);
    while (!ready(counter.load())) woken_.wait(lock);
    sleepers_.fetch_sub(1);
}

void CellStream::advance(std::atomic<uint32_t>& counter) {
    counter.fetch_add(1);
    if (sleepers_.load() > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_.notify_all();
    }
}

CellBlock& CellStream::blockToFill() {
    const uint32_t next = made_.load(std::memory_order_relaxed);
    waitFor(drawn_, [next](uint32_t drawn) { return next - drawn < ringSize; });
    return blocks_[next % ringSize];
}

void CellStream::handOver() { advance(made_); }

const CellBlock& CellStream::blockToDraw() {
    const uint32_t next = drawn_.load(std::memory_order_relaxed);
    waitFor(made_, [next](uint32_t made) { return made != next; });
    return blocks_[next % ringSize];
}

void CellStream::giveBack() { advance(drawn_); }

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
        if (out_ > full_) [[unlikely]] {
            handOver(false);
            begin();
        }
    }
    void ascii(uint8_t c) { *out_++ = c; }
    void glyph(GlyphIndex index) {
        *out_++ = index >= 0 ? static_cast<uint16_t>(cellToken::glyph + index) : cellToken::blank;
    }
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
        block_ = &stream_.blockToFill();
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
    Tokens tokens(stream);
    readingLoop::readUtf8Text(input, tokens);
    tokens.handOver(true);
}

namespace {

SecondThread secondThread = SecondThread::asTheMachineAllows;

}  // namespace

SecondThread chooseSecondThreadForTest(SecondThread choice) {
    const SecondThread was = secondThread;
    secondThread = choice;
    return was;
}

bool worthASecondThread(const TextInput& input) {
    if (secondThread != SecondThread::asTheMachineAllows) return secondThread == SecondThread::always;
    static const bool spare = usableProcessors() >= 2;
    return !input.ended && spare;
}

CellMaker::CellMaker(TextInput& input, CellStream& stream) {
    try {
        const int drawersProcessor = currentProcessor();
        thread_ = std::thread([&input, &stream, drawersProcessor] {
            keepOffProcessor(drawersProcessor);
            makeUtf8Cells(input, stream);
        });
    } catch (const std::system_error&) {
        // No thread: the caller reads on one.
    }
}

CellMaker::~CellMaker() {
    if (thread_.joinable()) thread_.join();
}
