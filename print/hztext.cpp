// hztext: a text file rendered as text art of block characters.
#include <cstdio>
#include <string>

#include "platform/standard_options.h"
#include "print/output_modules.h"
#include "print/printer_help.h"

namespace {

constexpr PrinterAbout about = {
    "hztext",
    "Renders the Chinese text FILE (GB2312 or UTF-8) as text art of block characters.",
    "pixel columns",
    false,
};

}  // namespace

int main(int argc, char* argv[]) {
    const std::string help = printerHelpText(about, textOutput);
    if (auto status = answerStandardOption({about.name, help}, argc, argv)) return *status;
    return runPrinter(textOutput, argc, argv, stdout, stderr);
}
