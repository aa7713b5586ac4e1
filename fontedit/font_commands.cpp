/*
 * Runs the two batch commands: export turns a font, or just the glyphs a text uses, into another
 * format, and import turns such a file into font bytes. Both build the whole result in memory,
 * refuse an output that is also an input, report on standard error what was left out or blank, and
 * only then write. The reading helpers leave their reason in errno, so it has to survive their
 * cleanup until the caller prints it.
 */
#include "fontedit/font_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "font/exchange_formats.h"
#include "font/font_file.h"
#include "platform/exit_status.h"
#include "platform/output_file.h"
#include "platform/same_file.h"
#include "platform/write_all.h"

namespace {

constexpr const char* programName = "hzfont";
constexpr size_t largestInput = size_t{256} << 20;  // far past any 16-pixel font, even all of Unifont as BDF

constexpr const char* usageLines =
    "Usage: hzfont --export bdf|psf|hex|c|raw94 [--text FILE] FONTFILE OUTPUT\n"
    "       hzfont --import bdf|hex|raw94 INPUT FONTFILE\n";

int usage() {
    std::fputs(usageLines, stderr);
    return exitUsage;
}

// Returns the failure status, so a caller can report and leave in one statement.
int failure(const std::string& name, const std::string& reason) {
    std::fprintf(stderr, "%s: %s: %s\n", programName, name.c_str(), reason.c_str());
    return exitFailure;
}

void note(const std::string& line) { std::fprintf(stderr, "%s: %s\n", programName, line.c_str()); }

// Up to largestInput; false with errno set.
bool readWhole(const std::string& path, std::string& bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // Opening a directory for reading succeeds, so it has to be turned away here, with the errno
    // that names the reason.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return false;
    }
    bytes.clear();
    char block[65536];
    for (;;) {
        ssize_t n = readSome(fd, block, sizeof block);
        if (n < 0) {
            // Closing may change errno, so the read's error is kept across it.
            int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
        if (n == 0) break;
        // Checked against the bytes really read, not a size asked for beforehand, so a pipe is
        // bounded too. An input of exactly largestInput still passes.
        if (bytes.size() + static_cast<size_t>(n) > largestInput) {
            ::close(fd);
            errno = EFBIG;
            return false;
        }
        bytes.append(block, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

bool overwritesInput(const std::string& output, const std::vector<std::string>& inputs) {
    // A dash is not compared with the inputs at all.
    if (output == "-") return false;
    for (const std::string& input : inputs)
        if (outputIsAnInput(output.c_str(), {}, {input.c_str()})) return true;
    return false;
}

int writeWhole(const std::string& target, const std::string& bytes) {
    OutputFile file;
    if (!createOutputFile(file, target)) return failure(target, std::strerror(errno));
    if (!writeOutputFile(file, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
        // The reason is copied out before the file is discarded, so the message does not depend on
        // what discarding leaves behind.
        int error = file.error;
        discardOutputFile(file);
        return failure(target, std::strerror(error));
    }
    if (!commitOutputFile(file)) return failure(target, std::strerror(errno));
    return exitSuccess;
}

std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads at most namableGlyphs whole glyphs. False leaves the reason in errno.
bool readFont(const std::string& path, std::vector<uint8_t>& bytes) {
    FontFile font;
    if (!openFont(font, path.c_str())) return false;
    int64_t length = fontLength(font);
    if (length < 0) {
        int error = errno;
        closeFont(font);
        errno = error;
        return false;
    }
    // Dividing first drops a partial glyph at the end: with 32-byte glyphs, a file of 100 bytes
    // gives 3 glyphs, 96 bytes.
    size_t wanted = std::min<size_t>(static_cast<size_t>(length) / glyphBytes, namableGlyphs) * glyphBytes;
    bytes.resize(wanted);
    // The read may return less than the length promised, so the result is cut to whole glyphs
    // again. Later code can then divide the size by glyphBytes without a remainder.
    bytes.resize(readFontBytes(font, 0, bytes.data(), wanted) / glyphBytes * glyphBytes);
    closeFont(font);
    return true;
}

int runExport(ExchangeFormat format, const char* textName, const std::string& fontName, const std::string& output) {
    EncodingMode mode = EncodingMode::automatic;
    std::string err;
    // The encoding matters only for reading a text, so a bad setting does not stop an export
    // without one.
    if (textName != nullptr && !parseEncodingMode(std::getenv(encodingVariable), mode, &err)) {
        note(err);
        return exitFailure;
    }
    // Reading only, the font is looked for as the printers look for it.
    std::string fontPath = locateFont(fontName.c_str());
    std::vector<uint8_t> font;
    if (!readFont(fontPath, font)) return failure(fontName, std::strerror(errno));

    std::vector<bool> used;
    if (textName != nullptr) {
        std::string text;
        if (!readWhole(textName, text)) return failure(textName, std::strerror(errno));
        uint64_t outside = 0;
        if (!glyphsUsedByText(text, mode, used, outside)) return failure(textName, std::strerror(errno));
        if (outside != 0)
            note(std::string(textName) + ": " + std::to_string(outside) + " characters are not in the font: left out");
    }
    // The located path is compared, not the name as typed, since that is the file actually read.
    std::vector<std::string> inputs = {fontPath};
    if (textName != nullptr) inputs.emplace_back(textName);
    if (overwritesInput(output, inputs)) return failure(output, "Output would overwrite an input");

    // Null stands for no selection, which differs from a text that happens to use no glyph.
    const std::vector<bool>* chosen = textName != nullptr ? &used : nullptr;
    ExportNotes notes;
    std::string bytes;
    if (format == ExchangeFormat::raw94) {
        bytes = raw94Of(font, chosen);
        // This format does not go through gatherGlyphs, which is handed the notes on the other
        // path, so glyphs past the last code are counted here. Blank ones lose nothing and are not
        // counted.
        if (font.size() / glyphBytes > static_cast<size_t>(codedGlyphCount))
            for (size_t g = codedGlyphCount; g < font.size() / glyphBytes; ++g)
                if (hasInk(font.data() + g * glyphBytes)) ++notes.pastLastCode;
    } else {
        ExchangeGlyphs glyphs = gatherGlyphs(font, chosen, notes);
        // The raw94 case was dealt with above and stands here only to keep the switch complete.
        switch (format) {
        case ExchangeFormat::bdf: bytes = bdfOf(glyphs, baseName(fontName)); break;
        case ExchangeFormat::psf: bytes = psfOf(glyphs); break;
        case ExchangeFormat::hex: bytes = hexOf(glyphs); break;
        case ExchangeFormat::c: bytes = cSourceOf(glyphs, baseName(fontName)); break;
        case ExchangeFormat::raw94: break;
        }
    }
    for (HanziCode code : notes.withoutCharacter)
        note(fontName + ": " + codeName(code) + " has ink but no Unicode character: left out");
    if (notes.pastLastCode != 0)
        note(fontName + ": " + std::to_string(notes.pastLastCode) + " glyphs past FEFE have no code: left out");
    return writeWhole(output, bytes);
}

// The font name is used as given, without the search an export makes. A parse error returns before
// anything is written, so an existing font keeps its contents.
int runImport(ExchangeFormat format, const std::string& input, const std::string& fontName) {
    std::string bytes;
    if (!readWhole(input, bytes)) return failure(input, std::strerror(errno));
    if (overwritesInput(fontName, {input})) return failure(fontName, "Output would overwrite an input");

    std::vector<uint8_t> font;
    std::vector<HanziCode> missing;
    std::string err;
    if (format == ExchangeFormat::raw94) {
        int unplaced = 0;
        fontOfRaw94(bytes, font, missing, unplaced);
        if (unplaced != 0)
            note(input + ": " + std::to_string(unplaced) + " glyphs of rows A8 to AF have no place in the font: left out");
    } else {
        ExchangeGlyphs glyphs;
        bool read = format == ExchangeFormat::bdf ? readBdf(bytes, glyphs, &err) : readHex(bytes, glyphs, &err);
        // Glyphs are placed only after a successful parse, and either step leaves its reason in
        // err.
        if (!read || !fontOfGlyphs(glyphs, font, missing, &err)) return failure(input, err);
    }
    for (HanziCode code : missing) {
        note(input + ": no glyph for " + codeName(code) + " (" +
             characterName(characterOfCode(code.lead, code.trail)) + "): left blank");
    }
    return writeWhole(fontName, std::string(font.begin(), font.end()));
}

}  // namespace

// Only a first argument other than the two commands gives nothing back; once one is recognised,
// every path returns a status.
std::optional<int> runFontCommand(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    std::string_view command = argv[1];
    bool exporting = command == "--export";
    if (!exporting && command != "--import") return std::nullopt;

    ExchangeFormat format{};
    if (argc < 3 || !exchangeFormatNamed(argv[2], format)) return usage();
    if (!exporting) {
        // PSF and C can be exported but not imported. The five arguments are program, command,
        // format, input and font.
        if (format == ExchangeFormat::psf || format == ExchangeFormat::c || argc != 5) return usage();
        return runImport(format, argv[3], argv[4]);
    }
    int at = 3;
    const char* textName = nullptr;
    // The option is accepted only right after the format. It moves the position from 3 to 5, so
    // the full count is 7 arguments with a text and 5 without.
    if (argc > at && std::string_view(argv[at]) == "--text") {
        if (argc <= at + 1) return usage();
        textName = argv[at + 1];
        at += 2;
    }
    if (argc != at + 2) return usage();
    return runExport(format, textName, argv[at], argv[at + 1]);
}
