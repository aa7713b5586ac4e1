// hzpcl: a text file printed on a PCL laser printer.
#include <cstdio>

#include "print/output_modules.h"

int main(int argc, char* argv[]) { return runPrinter(pclOutput, argc, argv, stdout, stderr); }
