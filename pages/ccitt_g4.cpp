// Group 4 coding over changing elements: the columns whose colour differs from
// the dot to their left (white before column 0). Each row's list ends in three
// copies of the width so looking past the last change needs no test.
#include "pages/ccitt_g4.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

struct Code {
    uint16_t bits;   // the code, in the low `length` bits
    uint8_t length;  // bits
};

constexpr Code codeOf(const char* text) {
    Code code{0, 0};
    for (; *text; ++text, ++code.length) code.bits = static_cast<uint16_t>(code.bits << 1 | (*text == '1'));
    return code;
}

// T.4 run codes: terminating 0..63, make-up multiples of 64 to 1728, and the
// shared make-up codes 1792..2560.
constexpr const char* whiteTerminating[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
};
constexpr const char* blackTerminating[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111",
};
constexpr int makeUpStep = 64;
constexpr int ownMakeUps = 27;     // 64 .. 1728
constexpr int sharedMakeUps = 13;  // 1792 .. 2560
constexpr int longestMakeUp = makeUpStep * (ownMakeUps + sharedMakeUps);
static_assert(longestMakeUp == 2560);
constexpr const char* whiteMakeUp[ownMakeUps] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011",
};
constexpr const char* blackMakeUp[ownMakeUps] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",  "000000110100",
    "000000110101",  "0000001101100", "0000001101101", "0000001001010", "0000001001011", "0000001001100",
    "0000001001101", "0000001110010", "0000001110011", "0000001110100", "0000001110101", "0000001110110",
    "0000001110111", "0000001010010", "0000001010011", "0000001010100", "0000001010101", "0000001011010",
    "0000001011011", "0000001100100", "0000001100101",
};
constexpr const char* sharedMakeUp[sharedMakeUps] = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111",
};

// Vertical codes are indexed by a1 - b1 + 3.
constexpr Code passCode = codeOf("0001");
constexpr Code horizontalCode = codeOf("001");
constexpr Code verticalCodes[7] = {codeOf("0000010"), codeOf("000010"), codeOf("010"), codeOf("1"),
                                   codeOf("011"),     codeOf("000011"), codeOf("0000011")};
constexpr Code endOfLine = codeOf("000000000001");  // twice: the end of the block

struct RunCodes {
    Code terminating[2][64];  // [black][run]
    Code makeUp[2][ownMakeUps + sharedMakeUps];  // [black][run / 64 - 1]
    RunCodes() {
        for (int run = 0; run < 64; ++run) {
            terminating[0][run] = codeOf(whiteTerminating[run]);
            terminating[1][run] = codeOf(blackTerminating[run]);
        }
        for (int i = 0; i < ownMakeUps; ++i) {
            makeUp[0][i] = codeOf(whiteMakeUp[i]);
            makeUp[1][i] = codeOf(blackMakeUp[i]);
        }
        for (int i = 0; i < sharedMakeUps; ++i) makeUp[0][ownMakeUps + i] = makeUp[1][ownMakeUps + i] = codeOf(sharedMakeUp[i]);
    }
};
const RunCodes runCodes;

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void put(Code code) {
        word_ = word_ << code.length | code.bits;
        held_ += code.length;
        while (held_ >= 8) {
            held_ -= 8;
            out_.push_back(static_cast<uint8_t>(word_ >> held_));
        }
    }
    void putRun(int run, bool black) {
        while (run >= longestMakeUp) {
            put(runCodes.makeUp[black][longestMakeUp / makeUpStep - 1]);
            run -= longestMakeUp;
        }
        if (run >= makeUpStep) put(runCodes.makeUp[black][run / makeUpStep - 1]);
        put(runCodes.terminating[black][run % makeUpStep]);
    }
    void finish() {
        if (held_ > 0) out_.push_back(static_cast<uint8_t>(word_ << (8 - held_)));
        held_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t word_ = 0;  // the last `held_` bits are still to go out
    int held_ = 0;
};

// The row's first dot in the top bit; bytes past `bytes` read as zero.
uint64_t wordAt(const uint8_t* row, int bytes, int i) {
    uint64_t word = 0;
    if (bytes - i >= 8) {
        std::memcpy(&word, row + i, 8);
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        return word;
    }
    for (int k = 0; k < bytes - i; ++k) word |= uint64_t{row[i + k]} << (56 - 8 * k);
    return word;
}

void findChanges(const uint8_t* row, int width, std::vector<int>& changes) {
    changes.clear();
    const int bytes = (width + 7) / 8;
    uint64_t previous = 0;  // the colour left of the word: 0 white, 1 black
    for (int i = 0; i < bytes; i += 8) {
        const uint64_t word = wordAt(row, bytes, i);
        // Bit k (from the top) is set where dot k differs from the dot left of it.
        uint64_t flips = word ^ (word >> 1 | previous << 63);
        previous = word & 1;
        while (flips != 0) {
            const int k = std::countl_zero(flips);
            const int x = 8 * i + k;
            if (x >= width) break;
            changes.push_back(x);
            flips &= ~(uint64_t{1} << (63 - k));
        }
    }
    changes.insert(changes.end(), 3, width);
}

}  // namespace

void encodeG4(const uint8_t* rows, size_t stride, int width, int height, std::vector<uint8_t>& out) {
    // Text pages code to about a tenth of their bits.
    out.reserve(out.size() + static_cast<size_t>(height) * stride / 8);
    BitWriter bits(out);
    std::vector<int> reference, coding;
    reference.reserve(static_cast<size_t>(width) + 4);
    coding.reserve(static_cast<size_t>(width) + 4);
    reference.assign(3, width);  // the white row above the first
    for (int y = 0; y < height; ++y) {
        findChanges(rows + static_cast<size_t>(y) * stride, width, coding);
        int a0 = -1;         // the coding position; -1 before the row's first dot
        bool black = false;  // the colour at a0
        size_t ai = 0;       // the first change of the coding row past a0
        size_t bi = 0;       // the first change of the reference row past a0
        while (a0 < width) {
            while (coding[ai] <= a0) ++ai;
            while (reference[bi] <= a0) ++bi;
            // b1 has the colour opposite a0's: black at an even index, as rows start white.
            const size_t b1i = bi + ((bi & 1) != static_cast<size_t>(black));
            const int a1 = coding[ai], b1 = reference[b1i], b2 = reference[b1i + 1];
            if (b2 < a1) {
                bits.put(passCode);
                a0 = b2;
            } else if (std::abs(a1 - b1) <= 3) {
                bits.put(verticalCodes[a1 - b1 + 3]);
                a0 = a1;
                black = !black;
            } else {
                const int a2 = coding[ai + 1];
                bits.put(horizontalCode);
                bits.putRun(a1 - (a0 < 0 ? 0 : a0), black);
                bits.putRun(a2 - a1, !black);
                a0 = a2;
            }
        }
        reference.swap(coding);
    }
    bits.put(endOfLine);
    bits.put(endOfLine);
    bits.finish();
}
