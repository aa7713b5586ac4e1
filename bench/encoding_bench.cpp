// Speed of the text-encoding module (text/text_encoding.h), for `make bench`:
//
//   encoding_bench [GB2312-TEXT]
//
// First the time to build the tables, paid at a process's first character
// beyond ASCII. Then, per text of about 16 MB of UTF-8, MB a second for each
// pass: the UTF-8/GB2312 scan, a printer's read, the editor's read, the write
// back. The last column is a printer's extra cost for UTF-8 over its GB2312
// twin, in nanoseconds per byte of the twin.
// Texts: all GB2312 hanzi (40 a line, CR LF), the given GB2312 text (default
// the sample) as UTF-8, ASCII prose, and emoji, which GB2312 lacks. Blocks of
// 64 KiB, as the programs read; best of several runs, as the machine may be busy.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "text/text_encoding.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t blockSize = 64 * 1024;
constexpr size_t textSize = 16 * 1000 * 1000;
constexpr int runs = 9;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <typename Pass>
double bestOf(Pass pass) {
    double best = 1e9;
    for (int k = 0; k < runs; ++k) {
        Clock::time_point start = Clock::now();
        pass();
        double took = secondsSince(start);
        if (took < best) best = took;
    }
    return best;
}

const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Through the module itself.
std::string utf8Of(const std::string& gb2312) {
    std::string utf8;
    Utf8Encoder encoder;
    std::vector<uint8_t> out(encodedRoom(blockSize));
    for (size_t at = 0; at < gb2312.size(); at += blockSize) {
        size_t size = std::min(blockSize, gb2312.size() - at);
        EncodeStep step = encodeUtf8(encoder, bytesOf(gb2312) + at, size, out.data(), out.size());
        utf8.append(reinterpret_cast<const char*>(out.data()), step.written);
        if (step.stop != EncodeStop::done) break;
    }
    return utf8;
}

std::string repeatedTo(std::string piece, size_t size) {
    if (piece.empty()) return piece;
    std::string text;
    while (text.size() < size) text += piece;
    text.resize(size);
    return text;
}

std::string cutWhole(std::string text) {
    while (!text.empty() && (static_cast<uint8_t>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty() && static_cast<uint8_t>(text.back()) >= 0xC0) text.pop_back();
    return text;
}

struct Figures {
    double scan, print, edit, write;  // seconds for the whole text
    size_t gb2312Bytes;               // the twin's size
    bool failed;                      // a pass stopped before the end
};

Figures measure(const std::string& utf8) {
    Figures f{};
    std::vector<uint8_t> codes(decodedRoom(blockSize));
    std::string twin;
    f.scan = bestOf([&] {
        TextScan scan;
        for (size_t at = 0; at < utf8.size(); at += blockSize)
            scanText(scan, bytesOf(utf8) + at, std::min(blockSize, utf8.size() - at));
        finishScan(scan);
        f.failed |= !scan.valid;
    });
    auto read = [&](DecodePurpose purpose, std::string* keep) {
        Utf8Decoder decoder;
        decoder.purpose = purpose;
        for (size_t at = 0; at < utf8.size(); at += blockSize) {
            DecodeStep step = decodeUtf8(decoder, bytesOf(utf8) + at, std::min(blockSize, utf8.size() - at),
                                         codes.data(), codes.size());
            if (keep) keep->append(reinterpret_cast<const char*>(codes.data()), step.written);
            if (step.stop != DecodeStop::done) return false;
        }
        return true;
    };
    read(DecodePurpose::print, &twin);
    f.gb2312Bytes = twin.size();
    f.print = bestOf([&] { f.failed |= !read(DecodePurpose::print, nullptr); });
    bool editable = true;
    f.edit = bestOf([&] { editable = read(DecodePurpose::edit, nullptr); });
    if (!editable) f.edit = 0;

    std::vector<uint8_t> out(encodedRoom(blockSize));
    bool writable = true;
    f.write = bestOf([&] {
        Utf8Encoder encoder;
        for (size_t at = 0; at < twin.size() && writable; at += blockSize) {
            EncodeStep step =
                encodeUtf8(encoder, bytesOf(twin) + at, std::min(blockSize, twin.size() - at), out.data(), out.size());
            writable = step.stop == EncodeStop::done;
        }
    });
    if (!writable) f.write = 0;
    return f;
}

std::string readFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

}  // namespace

int main(int argc, char* argv[]) {
    Clock::time_point start = Clock::now();
    buildCodeTables();
    double build = secondsSince(start);
    std::printf("text encoding: tables built from the kept data in %.2f ms, at the first character beyond ASCII\n",
                build * 1e3);

    const char* samplePath = argc > 1 ? argv[1] : HZ_SAMPLE_TEXT;
    std::string sample = readFile(samplePath);
    if (sample.empty()) {
        std::fprintf(stderr, "encoding_bench: %s: cannot read it\n", samplePath);
        return 1;
    }

    std::string hanzi;
    for (int lead = 0xB0; lead <= 0xF7; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            if (lead == 0xD7 && trail > 0xF9) continue;  // the empty end of row D7
            hanzi.push_back(static_cast<char>(lead));
            hanzi.push_back(static_cast<char>(trail));
            if ((trail - 0xA0) % 40 == 0) hanzi += "\r\n";
        }
    struct Text {
        const char* name;
        std::string utf8;
    };
    const Text texts[] = {
        {"hanzi", cutWhole(repeatedTo(utf8Of(hanzi), textSize))},
        {"sample", cutWhole(repeatedTo(utf8Of(sample), textSize))},
        {"ascii", repeatedTo("The quick brown fox jumps over the lazy dog, 0123456789 times.\r\n", textSize)},
        {"emoji", cutWhole(repeatedTo("\xF0\x9F\x98\x80\xF0\x9F\x8C\x8F \xF0\x9F\x8E\x89\n", textSize / 8))},
    };

    std::printf("%-7s %9s %10s %11s %10s %11s %14s\n", "text", "UTF-8 MB", "scan MB/s", "print MB/s", "edit MB/s",
                "write MB/s", "ns/GB2312 B");
    for (const Text& t : texts) {
        Figures f = measure(t.utf8);
        double mb = static_cast<double>(t.utf8.size()) / 1e6;
        auto rate = [&](double seconds) {
            char cell[32];
            if (seconds > 0) std::snprintf(cell, sizeof cell, "%.0f", mb / seconds);
            else std::snprintf(cell, sizeof cell, "refused");
            return std::string(cell);
        };
        std::printf("%-7s %9.1f %10s %11s %10s %11s %14.2f%s\n", t.name, mb, rate(f.scan).c_str(),
                    rate(f.print).c_str(), rate(f.edit).c_str(), rate(f.write).c_str(),
                    (f.scan + f.print) * 1e9 / static_cast<double>(f.gb2312Bytes), f.failed ? "  (stopped early)" : "");
    }
    return 0;
}
