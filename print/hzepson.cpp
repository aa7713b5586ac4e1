// hzepson: a text file printed on an Epson-compatible dot-matrix printer.
#include <cstdio>
#include <string>

#include "platform/standard_options.h"
#include "print/output_modules.h"
#include "print/printer_help.h"

namespace {

// A line's width grows by 8 dot columns for an ASCII character, 16 for a Chinese one.
constexpr PrinterAbout about = {
    "hzepson",
    "Prints the Chinese text FILE (GB2312 or UTF-8) on an Epson-compatible dot-matrix printer.",
    "dot columns",
    true,
};

}  // namespace

int main(int argc, char* argv[]) {
    const std::string help = printerHelpText(about, epsonOutput);
    // Must come before runPrinter, whose own option reading skips an argument starting with two
    // dashes.
    if (auto status = answerStandardOption({about.name, help}, argc, argv)) return *status;
    return runPrinter(epsonOutput, argc, argv, stdout, stderr);
}
