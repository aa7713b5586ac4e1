// hzpcl: a text file printed on a PCL laser printer.
#include <cstdio>
#include <string>

#include "platform/standard_options.h"
#include "print/output_modules.h"
#include "print/printer_help.h"

namespace {

// A line's width grows by 1 for an ASCII character, 2 for a Chinese one.
constexpr PrinterAbout about = {
    "hzpcl",
    "Prints the Chinese text FILE (GB2312 or UTF-8) on a PCL laser printer.",
    "bytes of 8 dots",
    true,
};

}  // namespace

int main(int argc, char* argv[]) {
    const std::string help = printerHelpText(about, pclOutput);
    if (auto status = answerStandardOption({about.name, help}, argc, argv)) return *status;
    // Characters printed blank also make this status a failure, though the output is still
    // written.
    return runPrinter(pclOutput, argc, argv, stdout, stderr);
}
