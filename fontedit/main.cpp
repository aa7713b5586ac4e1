// hzfont: single glyphs of a font file, edited in the terminal.
#include "fontedit/font_commands.h"
#include "fontedit/glyph_editor.h"
#include "platform/standard_options.h"

namespace {

// The escapes in the prompt paragraph spell one character as UTF-8 bytes. A hex escape takes in
// every hex digit after it, so the text right after \x8A must not begin with 0-9, A-F or a-f; the
// closing parenthesis ends it here.
constexpr ProgramAbout about = {
    "hzfont",
    "Usage: hzfont FONTFILE\n"
    "       hzfont --export bdf|psf|hex|c|raw94 [--text FILE] FONTFILE OUTPUT\n"
    "       hzfont --import bdf|hex|raw94 INPUT FONTFILE\n"
    "Edits the glyphs of the font file FONTFILE (such as CCLIB.16) in the terminal.\n"
    "The file is changed in place and never created: keep a backup.\n"
    "At the prompt give a glyph's number (0 ends), its character (\xE5\x95\x8A) or its\n"
    "GB2312 code (B0A1); arrows move, Space switches a pixel, Return writes the\n"
    "glyph back, Esc leaves it unchanged.\n"
    "\n"
    "--export writes the font for other programs, every glyph bit for bit, with\n"
    "ASCII from the 8 x 8 font: bdf (BDF 2.1), psf (PSF2, the Linux console),\n"
    "hex (Unifont's .hex), c (a C array with a lookup), raw94 (94 x 94 codes from\n"
    "A1A1, 32 bytes each). --text FILE keeps only the characters FILE uses.\n"
    "--import makes the font file FONTFILE from a BDF, .hex or raw94 file; each\n"
    "GB2312 code it finds no glyph for is named on standard error, left blank.\n"
    "\n"
    "  --help     show this text and end\n"
    "  --version  show the version and end\n"
    "\n"
    "Environment:\n"
    "  HZ_MOUSE     none: no mouse (the terminal's mouse reports)\n"
    "  HZ_ENCODING  auto, GB2312 or UTF-8: how a character at the prompt and\n"
    "               --text FILE are read (auto)\n"
    "\n"
    "See hzfont(1).\n",
};

}  // namespace

int main(int argc, char** argv) {
    // The test asks whether a status came back, not what it is, so a status of 0 ends the program
    // here too.
    if (auto status = answerStandardOption(about, argc, argv)) return *status;
    // Runs before the editor, so that a command line handled as a font command never opens the
    // interactive screen.
    if (auto status = runFontCommand(argc, argv)) return *status;
    // Reached only when neither call above gave a status; the editor's result becomes the exit
    // status.
    return runHzfont(argc, argv);
}
