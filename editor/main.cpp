// hzedit: a full-screen editor for GB2312 or UTF-8 text; Chinese characters
// are picked with the mouse from the font's glyph palette.
#include "editor/editor_main.h"
#include "platform/standard_options.h"

namespace {

// The program's name, then its help as one string joined from the pieces. The help is written by
// hand, so an option or variable changed elsewhere has to be changed here too; the words in
// brackets after most variables are what holds when they are unset.
constexpr ProgramAbout about = {
    "hzedit",
    "Usage: hzedit FILE\n"
    "Edits the GB2312 or UTF-8 text FILE in a window (a missing FILE starts an\n"
    "empty text); it is saved in the form it had. Without FILE, in the window, a\n"
    "new text: Save asks for its name.\n"
    "Type Chinese through the input method or click it in the glyph strip;\n"
    "Ctrl-Z saves and leaves, Esc leaves without saving. Changes left unsaved\n"
    "(Esc, Quit, a signal) are kept in $XDG_STATE_HOME/hz/recovery/.\n"
    "\n"
    "  --help     show this text and end\n"
    "  --version  show the version and end\n"
    "\n"
    "Environment:\n"
    "  HZ_DISPLAY      window or headless: where the editor draws (window)\n"
    "  HZ_ADAPTER      vga, ega or other: the graphics adapter (vga)\n"
    "  HZ_MOUSE        none: no mouse\n"
    "  HZ_KEYS         headless only: the input script, one event a line\n"
    "  HZ_SCREEN_DUMP  file the last screen is written to, as a PPM image\n"
    "  HZ_PRINTER      file or device each print is appended to (the lp spooler)\n"
    "  HZ_PRINT_AS     raw or pdf: what the spooler is sent (raw)\n"
    "  HZ_ENCODING     auto, GB2312 or UTF-8: how FILE is read and written (auto)\n"
    "  XDG_STATE_HOME  where unsaved text is kept, in hz/recovery/ (~/.local/state)\n"
    "  TMPDIR          where it goes when that folder cannot take it (/tmp)\n"
    "\n"
    "The font CCLIB.16 is taken from the current folder, else from beside the\n"
    "program, else the installed copy.\n"
    "See hzedit(1).\n",
};

}  // namespace

int main(int argc, char** argv) {
    // The condition asks whether an option was answered, not what the status is, so an answered
    // option with status 0 still ends the program here. Otherwise the arguments go on to runEditor
    // untouched, and its result becomes the exit status.
    if (auto status = answerStandardOption(about, argc, argv)) return *status;
    return runEditor(argc, argv);
}
