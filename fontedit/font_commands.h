// hzfont's commands for other programs' font files, which run without the
// terminal: --export writes a font (or the glyphs a text uses) as BDF, PSF2,
// .hex, C or the 94 x 94 layout; --import makes a font file of the suite
// from BDF, .hex or the 94 x 94 layout.
//
//   hzfont --export bdf|psf|hex|c|raw94 [--text FILE] FONTFILE OUTPUT
//   hzfont --import bdf|hex|raw94 INPUT FONTFILE
//
// Order of calls: runFontCommand from main, before the glyph editor starts.
//
// Error policy: the batch programs' own. A bad command line gives the usage
// lines (status 2); a file that cannot be read or written, or an input that
// is no font of its format, one line "hzfont: NAME: REASON" (status 1), and
// nothing is written. Glyphs left out and codes left blank are reported a
// line each, and the run still succeeds. The output appears whole or not at
// all, and never in place of an input.
#pragma once

#include <optional>

// The exit status when argv is one of the commands; nothing when it is
// not (the glyph editor then runs as it always has).
std::optional<int> runFontCommand(int argc, char** argv);
