// The printer port of the editor: the PC's one-byte printer service.
//
// Bytes go to HZ_PRINTER (appended) when it is set; otherwise each print job
// is one spooler job in the form HZ_PRINT_AS asks for (`lp -o raw`, or a PDF
// for `lp`), begun at the first byte of the job and given its end by
// printerEndJob. A printer that is absent or fails never stops or
// reports a print and never makes the caller wait without end; why a print
// did not reach the printer is kept for the program to say when it ends.
#pragma once

#include <cstdint>
#include <string>

// Sends one byte to printer 0; returns the status byte (never examined).
int biosPrinterWrite(uint8_t byte);

// The name the spooler's queue gives the next print jobs (the text's file
// name); none until it is set.
void setPrintTitle(const std::string& title);

// Ends the current print job: flushes the bytes, closes the spooler's input
// and reaps it.
void printerEndJob();

// Why a print did not reach the printer (HZ_PRINTER could not be opened or
// written, there is no spooler, lp did not accept the job, a PDF could not be
// made of it): the first reason since the last call, which forgets it; empty
// when every print got through.
std::string takePrinterProblem();
