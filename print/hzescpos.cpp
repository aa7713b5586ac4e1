// hzescpos: a text file printed on an ESC/POS thermal receipt printer.
#include <cstdio>
#include <string>

#include "platform/standard_options.h"
#include "print/output_modules.h"
#include "print/printer_help.h"

namespace {

constexpr PrinterAbout about = {
    "hzescpos",
    "Prints the Chinese text FILE (GB2312 or UTF-8) on an ESC/POS thermal receipt printer (58 or 80 mm roll).",
    "columns",
    true,
};

}  // namespace

int main(int argc, char* argv[]) {
    // Takes the same module as runPrinter below, so both work from one set of defaults and
    // options.
    const std::string help = printerHelpText(about, escposOutput);
    // A status here ends the program before runPrinter is called; an empty result lets printing go
    // on.
    if (auto status = answerStandardOption({about.name, help}, argc, argv)) return *status;
    return runPrinter(escposOutput, argc, argv, stdout, stderr);
}
