// hztext: a text file rendered as text art of block characters.
#include <cstdio>

#include "print/output_modules.h"

int main(int argc, char* argv[]) { return runPrinter(textOutput, argc, argv, stdout, stderr); }
