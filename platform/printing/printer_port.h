// The editor's printer port, the PC's one-byte printer service. Bytes are
// appended to HZ_PRINTER when set, else each job is one spooler job as
// HZ_PRINT_AS asks (`lp -o raw`, or a PDF), from its first byte to printerEndJob.
// A failing printer never stops the editor or makes it wait; the reason is
// kept for the program to say when it ends.
#pragma once

#include <cstdint>
#include <string>

// Sends one byte to printer 0; returns the status byte (never examined).
int biosPrinterWrite(uint8_t byte);

// The spooler's name for the next jobs (the text's file name); none until set.
void setPrintTitle(const std::string& title);

// Flushes the bytes, closes the spooler's input and reaps it.
void printerEndJob();

// The first reason a print failed since the last call, which forgets it;
// empty when every print got through.
std::string takePrinterProblem();
