// Helpers of the batch printer tests: a small font whose glyphs are drawn
// here, runs of the driver in this process and of the built programs in a
// child (with the scratch folders and run results of tests/support),
// decoders that read each module's byte stream back into dots (the two
// printer languages through the pages reader's commands), and a plain
// rendering of a line to compare the dots with.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "print/output_modules.h"
#include "text/text_encoding.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

using Bitmap = std::vector<std::string>;  // rows of '#' (ink) and '.'

enum class Printer { epson, pcl, text };

struct PrinterInfo {
    Printer printer;
    const char* name;  // the program
    const OutputModule* module;
    int asciiWidth;  // lineWidth units an ASCII cell takes
};

extern const PrinterInfo printers[3];
const PrinterInfo& infoOf(Printer p);


// The test font: 162 glyphs and 4 bytes of a 163rd. Glyph 0 (code A1 A1),
// glyph 1 (A1 A2) and glyph 160 (A1 41, a trail byte below 0x80) are drawn
// below; glyph 162 (A2 E5) holds only its first two rows; every other glyph
// is blank. B0 A1 (glyph 658) lies past the end.
extern const Bitmap fixtureGlyph0;
extern const Bitmap fixtureGlyph1;  // its pass column 0 and row 10 byte are 0x1A; row 12 is 0x9A 0x3A
extern const Bitmap fixtureGlyph160;
extern const Bitmap fixtureGlyph162;
constexpr int fixtureGlyphCount = 162;
std::string fixtureFontBytes();
Bitmap fixtureGlyph(int index);  // blank for a glyph the fixture does not hold

Bitmap glyphBitmap(const uint8_t glyph[32]);

// The 16 pixel rows of one line of text, drawn the plain way, dot by dot: ASCII
// cells from asciiFont in the lower half of 8 columns, Chinese characters
// from `glyphOf` (a glyph index to its bitmap).
Bitmap referenceLine(const std::string& text, Bitmap (*glyphOf)(int index));

// The rows as `printer` puts them on paper: the 26 -> 27 change applied in
// its byte layout, and for hztext the first column gone.
Bitmap asPrinted(Printer printer, Bitmap rows);

struct DecodedLine {
    bool formFeed = false;  // a form feed came before the line
    int width = 0;          // lineWidth, in the module's unit
    Bitmap rows;            // 16 rows of dots as they reach paper
};

struct Decoded {
    bool ok = false;
    std::string error;  // where the stream left the module's form
    std::vector<DecodedLine> lines;
};

// Reads a whole output stream, prologue to epilogue, strictly.
Decoded decode(Printer printer, const std::string& stream);

// "F16 0 640": each line's width, "F" marking a form feed before it.
std::string lineSummary(const Decoded& decoded);

// runPrinter in this process, with argv[0] "hz".
RunResult runInProcess(Printer printer, const std::vector<std::string>& args);
RunResult runInProcess(const OutputModule& module, const std::vector<std::string>& args);

// hzescpos's stream read back strictly through the pages reader's commands:
// ESC @; each line one GS v 0 of 16 x scale rows as wide as the roll, then
// ESC J 4 x scale; at the end ESC J 60 x scale and GS V 66 0. Each line comes
// back at the fonts' grid: every scale x scale square of its dots must be
// all ink or all blank, and the dots past the last whole square blank.
struct DecodedReceipt {
    bool ok = false;
    std::string error;
    int rollDots = 0;            // the images' width in dots
    std::vector<Bitmap> lines;   // 16 rows each, rollDots / scale across
};
DecodedReceipt decodeReceipt(const std::string& stream, int scale);

// HZ_ENCODING for the runs in this process, as it was again afterwards.
class EncodingSetting {
public:
    explicit EncodingSetting(const char* value) {
        if (const char* old = std::getenv(encodingVariable)) before_ = old;
        if (value) ::setenv(encodingVariable, value, 1);
        else ::unsetenv(encodingVariable);
    }
    ~EncodingSetting() {
        if (before_) ::setenv(encodingVariable, before_->c_str(), 1);
        else ::unsetenv(encodingVariable);
    }
    EncodingSetting(const EncodingSetting&) = delete;
    EncodingSetting& operator=(const EncodingSetting&) = delete;

private:
    std::optional<std::string> before_;
};

// A run of `input` through the fixture font to a file: the options come
// before the input's name. `output` receives the bytes written.
RunResult printText(Printer printer, const std::string& input, const std::vector<std::string>& options,
                    std::string* output);

// A built program run in a child, standard input empty: `env` entries replace
// or add variables (an empty value removes one; HZ_PRINTER is never
// inherited), `cwd` is its working folder.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {}, const std::string& cwd = "");
