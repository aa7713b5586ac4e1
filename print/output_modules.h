// The four output modules; each program links the driver with one of them.
#pragma once

#include "print/print_driver.h"
#include "print/reading_loop.h"

extern const OutputModule epsonOutput;  // hzepson: Epson ESC/P bit-image passes
extern const OutputModule pclOutput;    // hzpcl: PCL raster rows at 100 dpi
extern const OutputModule textOutput;   // hztext: block-character text art
extern const OutputModule escposOutput; // hzescpos: ESC/POS raster images on a receipt roll
