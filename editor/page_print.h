// Printing the text from the editor: each screenful is drawn in the text
// area exactly as editing shows it, then read back pixel by pixel (any colour
// but 0 is a dot) and sent row by row as printer graphics, PCL raster rows or
// Epson bit-image passes. Nothing is kept in memory beyond one byte; the
// screen is the page image.
//
// Order of calls: printText with a prologue, a band routine and a page length;
// then, for PCL, printerWrite of pclEndRaster; then printerEndJob. The
// printer's status is never looked at: a print always runs to its end.
// Afterwards the edit cursor stands at the end of the text with its row at
// rowCount, so the loop's scroll check brings the last text row to the top.
#pragma once

#include <cstdint>

#include "editor/editor_state.h"
#include "platform/printing/printer_language.h"

using BandRoutine = int (*)(int16_t top);

// pclPrologue and epsonPrologue (printer_language.h) open a print; a PCL
// print ends with pclEndRaster alone, no reset after it.
constexpr int16_t pclPageLength = 40;    // a page holds one row fewer
constexpr int16_t epsonPageLength = 26;

constexpr int pclRowBytes = 1544;    // bytes pclBand sends for one text row
constexpr int epsonRowBytes = 1311;  // bytes epsonBand sends for one text row

// Prints the whole text, walking the edit cursor through it; returns the
// status of the last byte sent.
int printText(EditorState& editor, const char* prologue, BandRoutine band, int16_t pageLength);

// One text row whose top pixel row is `top`, as printer graphics.
int pclBand(int16_t top);
int epsonBand(int16_t top);

// Sends the bytes of a zero-terminated string, one printer call each.
int printerWrite(const char* text);
