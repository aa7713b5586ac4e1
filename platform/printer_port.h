// The printer port of the editor: the PC's one-byte printer service.
//
// Bytes go to HZ_PRINTER (appended) when it is set; otherwise each print job
// is one `lp -o raw` run, started at the first byte of the job and given its
// end by printerEndJob. A printer that is absent or fails never stops or
// reports a print and never makes the caller wait without end.
#pragma once

#include <cstdint>

// Sends one byte to printer 0; returns the status byte (never examined).
int biosPrinterWrite(uint8_t byte);

// Ends the current print job: flushes the bytes, closes the spooler's input
// and reaps it.
void printerEndJob();
