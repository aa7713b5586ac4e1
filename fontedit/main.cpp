// hzfont: single glyphs of a font file, edited in the terminal.
#include "fontedit/glyph_editor.h"
#include "platform/standard_options.h"

namespace {

// Answers a standard option such as --help from the text held here; without one, runHzfont does
// the whole run and its result becomes the exit status.
constexpr ProgramAbout about = {
    "hzfont",
    "Usage: hzfont FONTFILE\n"
    "Edits the glyphs of the font file FONTFILE (such as CCLIB.16) in the terminal.\n"
    "The file is changed in place and never created: keep a backup.\n"
    "At the prompt give a glyph's number (0 ends); arrows move, Space switches a\n"
    "pixel, Return writes the glyph back, Esc leaves it unchanged.\n"
    "\n"
    "  --help     show this text and end\n"
    "  --version  show the version and end\n"
    "\n"
    "Environment:\n"
    "  HZ_MOUSE  none: no mouse (the terminal's mouse reports)\n"
    "\n"
    "See hzfont(1).\n",
};

}  // namespace

int main(int argc, char** argv) {
    // The test is whether a status came back, not its value, so a status of 0 also ends the run
    // here.
    if (auto status = answerStandardOption(about, argc, argv)) return *status;
    return runHzfont(argc, argv);
}
