// Sheets of dots as documents: a PDF page per sheet, or one PNG. Nothing is
// smoothed: PDF holds each sheet as one lossless image at the printer's grid,
// interpolation off; PNG is PCL 100 dpi, Epson 360 dpi (3 x 5 pixels a dot),
// ESC/POS one pixel a dot. openPdf, addPdfPage per sheet, closePdf; bytes go
// to the sink a page at a time. A failed sink fails every later call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "pages/paper_size.h"
#include "pages/printer_pages.h"

// False when the bytes could not be written.
using ByteSink = std::function<bool(const uint8_t* bytes, size_t size)>;

struct PdfDocument {
    ByteSink sink;             // where the bytes go
    Paper paper;               // the size of every page but a piece of roll
    int pages = 0;             // pages added
    bool failed = false;       // the sink or the drawing failed; nothing more is written
    void* surface = nullptr;   // the PDF surface of the drawing library, from the first page on
    double widthPoints = 0, heightPoints = 0;  // the size its next page has
};

// Nothing is written before the first page.
void openPdf(PdfDocument& document, const Paper& paper, ByteSink sink);

bool addPdfPage(PdfDocument& document, const PrintedPage& page);

// Nothing is written for a document with no page.
bool closePdf(PdfDocument& document);

bool writePagePng(const PrintedPage& page, const ByteSink& sink);

constexpr int pngScale(int dotsPerInch, int pngDotsPerInch) { return pngDotsPerInch / dotsPerInch; }
constexpr int pclPngDotsPerInch = 100;
constexpr int epsonPngDotsPerInch = 360;
static_assert(pngScale(epsonDotsPerInchAcross, epsonPngDotsPerInch) == 3 &&
              pngScale(epsonDotsPerInchDown, epsonPngDotsPerInch) == 5);
