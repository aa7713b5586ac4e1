// Printing from the editor: each screenful is drawn as editing shows it, read
// back pixel by pixel (any colour but 0 is a dot) and sent as PCL raster rows
// or Epson bit-image passes; the screen is the page image, nothing but one byte
// is kept. Order: printText, then for PCL printerWrite of pclEndRaster, then
// printerEndJob. The printer's status is never looked at. Afterwards the
// cursor is at the text's end, row rowCount, so the scroll check brings the
// last text row to the top.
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

// Returns the status of the last byte sent.
int printText(EditorState& editor, const char* prologue, BandRoutine band, int16_t pageLength);

// `top` is the text row's top pixel row.
int pclBand(int16_t top);
int epsonBand(int16_t top);

// One printer call per byte.
int printerWrite(const char* text);
