#include "print/printer_help.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

// Appends one formatted line; the help text's lines are short, so one that
// does not fit the buffer is a fault in this file.
[[gnu::format(printf, 2, 3)]] void addLine(std::string& text, const char* format, ...) {
    char line[160];
    va_list args;
    va_start(args, format);
    int size = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (size > 0) text.append(line, std::min(static_cast<size_t>(size), sizeof line - 1));
    text += '\n';
}

}  // namespace

std::string printerHelpText(const PrinterAbout& about, const OutputModule& module) {
    const PrintSettings& d = module.defaults;
    std::string text;
    addLine(text, "Usage: %s [-oOUTPUT] [-fFONT] [-cCOLUMNS] [-lLINES] FILE", about.name);
    addLine(text, "%s", about.purpose);
    addLine(text, "%s", "");
    addLine(text, "  -oOUTPUT   PRN or LPT1: the printer; CON: standard output; else a file (%s)", d.outputName);
    addLine(text, "  -fFONT     font file (without -f: %s here, beside the program, else installed)", d.fontName);
    addLine(text, "  -cCOLUMNS  line width in %s, at most %d (%d)", about.widthUnit, module.maxcolLimit, d.maxcol);
    addLine(text, "  -lLINES    page length: a page holds LINES - 1 lines (%d)", d.maxrow);
    addLine(text, "  --help     show this text and end");
    addLine(text, "  --version  show the version and end");
    addLine(text, "%s", "");
    addLine(text, "A value follows its letter in the same argument (-c80); options come before FILE.");
    addLine(text, "%s", "");
    addLine(text, "Environment:");
    addLine(text, "  HZ_PRINTER   file or device that PRN and LPT1 write (the lp spooler)");
    if (about.printerLanguage) addLine(text, "  HZ_PRINT_AS  raw or pdf: what the spooler is sent (raw)");
    addLine(text, "  HZ_ENCODING  auto, GB2312 or UTF-8: how FILE is read%s (auto)",
            module.writesText ? ", and so the art is written" : "");
    addLine(text, "  TMPDIR       where FILE waits when it is a pipe, while its encoding is settled (/tmp)");
    addLine(text, "%s", "");
    addLine(text, "See %s(1).", about.name);
    return text;
}
