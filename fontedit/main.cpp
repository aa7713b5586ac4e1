// hzfont: single glyphs of a font file, edited in the terminal.
#include "fontedit/glyph_editor.h"
#include "platform/standard_options.h"

namespace {

constexpr ProgramAbout about = {
    "hzfont",
    "Usage: hzfont FONTFILE\n"
    "Edits the glyphs of the font file FONTFILE (such as CCLIB.16) in the terminal.\n"
    "The file is changed in place and never created: keep a backup.\n"
    "At the prompt give a glyph's number (0 ends), its character (\xE5\x95\x8A) or its\n"
    "GB2312 code (B0A1); arrows move, Space switches a pixel, Return writes the\n"
    "glyph back, Esc leaves it unchanged.\n"
    "\n"
    "  --help     show this text and end\n"
    "  --version  show the version and end\n"
    "\n"
    "Environment:\n"
    "  HZ_MOUSE     none: no mouse (the terminal's mouse reports)\n"
    "  HZ_ENCODING  auto, GB2312 or UTF-8: how a character at the prompt is read (auto)\n"
    "\n"
    "See hzfont(1).\n",
};

}  // namespace

int main(int argc, char** argv) {
    if (auto status = answerStandardOption(about, argc, argv)) return *status;
    return runHzfont(argc, argv);
}
