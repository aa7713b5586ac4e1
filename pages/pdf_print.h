// Printing as PDF: the bytes of one print, as the suite's programs send them
// to a printer, read as the printer would print them and turned into one PDF
// document, a page at a time, for a spooler that takes PDF.
//
// Order of calls: startPdfPrint; pushPdfPrint with each piece of the print;
// finishPdfPrint. The PDF's bytes go to the sink while the print goes on,
// each page as soon as its sheet is done. The record must stay where it is
// from start to finish. Nothing here prints or exits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pages/page_render.h"
#include "pages/paper_size.h"
#include "pages/printer_pages.h"

struct PdfPrint {
    PageReader reader;      // the sheets of the print, and a fault of its bytes
    PdfDocument document;   // their PDF
};

void startPdfPrint(PdfPrint& print, const Paper& paper, ByteSink sink);

// Takes the next bytes of the print. Returns false once the bytes have
// left the printer's language (print.reader.fault) or the sink has failed.
bool pushPdfPrint(PdfPrint& print, const uint8_t* bytes, size_t size);

// Ends the print: the last sheet, and the end of the document (nothing is
// written for a print of no page). Returns true when the whole print was
// read and every byte of its PDF went to the sink; after a fault the pages
// before it still make a complete document.
bool finishPdfPrint(PdfPrint& print);
