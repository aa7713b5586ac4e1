/*
 * Builds a printer's help text in memory and returns it as one string; nothing is printed here.
 * The wording comes from the program's description, the defaults and limits from its output
 * module, and each line is added in reading order through one bounded formatter. Whether the
 * module has options of its own decides between the roll and the page form of the option list.
 */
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
    // vsnprintf returns the length the whole line needed, not what it stored: for 200 characters
    // it returns 200, and the cap appends the 159 that fit before the terminating zero.
    if (size > 0) text.append(line, std::min(static_cast<size_t>(size), sizeof line - 1));
    text += '\n';
}

}  // namespace

std::string printerHelpText(const PrinterAbout& about, const OutputModule& module) {
    const PrintSettings& d = module.defaults;
    std::string text;
    // A module with options of its own is a receipt printer: a roll of a
    // width, with no pages.
    const bool roll = module.ownOptions != nullptr;
    addLine(text, "Usage: %s [-oOUTPUT] [-fFONT] [-cCOLUMNS] [-lLINES]%s FILE", about.name, roll ? " [-wDOTS] [-xN]" : "");
    addLine(text, "%s", about.purpose);
    // Formats nothing, so only the newline is added; a bare "" as the format could draw a compiler
    // warning.
    addLine(text, "%s", "");
    addLine(text, "  -oOUTPUT   PRN or LPT1: the printer; CON: standard output; else a file (%s)", d.outputName);
    addLine(text, "  -fFONT     font file (without -f: %s here, beside the program, else installed)", d.fontName);
    if (roll) {
        // No fixed limit is shown, as settle works it out from the run's own options.
        addLine(text, "  -cCOLUMNS  line width in %s, at most what the width holds at the scale (%d)", about.widthUnit,
                d.maxcol);
        addLine(text, "  -lLINES    read as the other printers read it; a roll has no pages");
        // The widths, scales and defaults here are literals, so they must be changed together with
        // the module's.
        addLine(text, "  -wDOTS     printable width: 384 (58 mm), 576 (80 mm) or 512 (80 mm at 180 dpi) (384)");
        addLine(text, "  -xN        each dot of the fonts printed N x N, 1 to 4 (2)");
    } else {
        addLine(text, "  -cCOLUMNS  line width in %s, at most %d (%d)", about.widthUnit, module.maxcolLimit, d.maxcol);
        // With -l60, turnPageIfFull sends the form feed before the 60th line, leaving 59 on the
        // page.
        addLine(text, "  -lLINES    page length: a page holds LINES - 1 lines (%d)", d.maxrow);
    }
    addLine(text, "  --help     show this text and end");
    addLine(text, "  --version  show the version and end");
    addLine(text, "%s", "");
    addLine(text, "A value follows its letter in the same argument (-c80); options come before FILE.");
    addLine(text, "%s", "");
    addLine(text, "Environment:");
    addLine(text, "  HZ_PRINTER   file or device that PRN and LPT1 write (the lp spooler)");
    if (about.printerLanguage) addLine(text, "  HZ_PRINT_AS  raw or pdf: what the spooler is sent (raw)");
    // Only for a module that writes text does runPrinter let the encoding choose the art's form.
    addLine(text, "  HZ_ENCODING  auto, GB2312 or UTF-8: how FILE is read%s (auto)",
            module.writesText ? ", and so the art is written" : "");
    addLine(text, "  TMPDIR       where FILE waits when it is a pipe, while its encoding is settled (/tmp)");
    addLine(text, "%s", "");
    addLine(text, "See %s(1).", about.name);
    return text;
}
