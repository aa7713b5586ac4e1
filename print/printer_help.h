// The --help text of a batch printer, built from its output module, so that
// the defaults and limits it shows are the ones the program uses.
#pragma once

#include <string>

#include "print/print_driver.h"

struct PrinterAbout {
    const char* name;       // the program's name
    const char* purpose;    // one sentence: what it makes of FILE
    const char* widthUnit;  // what -c counts, in the plural
    bool printerLanguage;   // writes a printer language, which the spooler may be sent as PDF
};

std::string printerHelpText(const PrinterAbout& about, const OutputModule& module);
