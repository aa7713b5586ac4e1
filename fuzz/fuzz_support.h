// What the fuzz targets share: reading their settings out of the fuzzer's
// bytes, splitting a stream into blocks the way reads would, failing loudly
// on a broken property, and a private folder for the files a target needs.
//
// Each target is one LLVMFuzzerTestOneInput over the project's own code, in
// this process. Built with libFuzzer (make fuzz) it is fuzzed; built into
// the test builds with replay_main.cpp it runs every file of its corpus once.
//
// Error policy: a property that does not hold is a finding. fuzzFail prints
// what broke and aborts, which libFuzzer reports as a crash and keeps the
// input as its reproducer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Reads settings from the front of the fuzzer's bytes; what is left is the
// data. A read past the end gives 0, so every input means something.
struct FuzzBytes {
    const uint8_t* data;  // the bytes not yet taken
    size_t size;

    uint8_t byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    // The bytes up to the first `stop` (which is taken but not returned),
    // or all that is left.
    std::string_view until(uint8_t stop);
    std::string_view rest() {
        std::string_view all(reinterpret_cast<const char*>(data), size);
        data += size;
        size = 0;
        return all;
    }
};

// Block sizes for a stream, drawn from a seed: each call gives the size of
// the next block, 1 to `largest` bytes, so the same input is always split
// the same way, and block ends fall anywhere in it, a byte apart included.
struct BlockSizes {
    uint32_t state;   // xorshift state, never 0
    size_t largest;

    BlockSizes(uint8_t seed, size_t largestBlock) : state(0x9E3779B9u ^ seed * 0x01000193u), largest(largestBlock) {}
    size_t next();
};

[[noreturn]] void fuzzFail(const std::string& what);

// A property that must hold; the message says which one, with the values
// that broke it.
#define FUZZ_CHECK(condition, message)                        \
    do {                                                      \
        if (!(condition)) fuzzFail(std::string(message));     \
    } while (0)

// A folder of this process's own, made at the first call under $TMPDIR (or
// /tmp) and removed with everything in it when the process ends. The
// variables that lead the programs elsewhere (HZ_PRINTER, XDG_STATE_HOME)
// point into it, so nothing a target runs reaches the user's printer, home
// or any file outside it.
const std::string& privateFolder();

// Removes every entry of the private folder but the subfolders the folder
// keeps for the programs (state/).
void emptyPrivateFolder();

// Writes `bytes` to `path`, created or emptied; aborts when that fails,
// since a target that cannot set up its files tests nothing.
void writeWholeFile(const std::string& path, std::string_view bytes);

// The whole file, empty when it cannot be read.
std::string readWholeFile(const std::string& path);

// Hex of the bytes, for messages.
std::string hexOf(std::string_view bytes, size_t most = 64);
