// hzepson: a text file printed on an Epson-compatible dot-matrix printer.
#include <cstdio>

#include "print/output_modules.h"

int main(int argc, char* argv[]) { return runPrinter(epsonOutput, argc, argv, stdout, stderr); }
