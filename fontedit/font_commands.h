// hzfont's batch commands for other programs' font files, run without the
// terminal: export to BDF, PSF2, .hex, C or the 94 x 94 layout; import from
// BDF, .hex or the 94 x 94 layout.
//
//   hzfont --export bdf|psf|hex|c|raw94 [--text FILE] FONTFILE OUTPUT
//   hzfont --import bdf|hex|raw94 INPUT FONTFILE
//
// Called from main before the glyph editor starts. A bad command line gives
// the usage (status 2); a bad file one line "hzfont: NAME: REASON" (status 1)
// and nothing written. Glyphs left out or blank are reported; the run succeeds.
// The output appears whole or not at all, and never in place of an input.
#pragma once

#include <optional>

// Nothing when argv is no command: the glyph editor then runs as always.
std::optional<int> runFontCommand(int argc, char** argv);
