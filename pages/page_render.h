// Sheets of dots drawn as documents: one PDF page for each sheet, or one PNG
// image. Nothing is smoothed: a PDF page holds the sheet as one lossless
// image at the printer's own grid, never resampled, drawn with interpolation
// off; a PNG is the sheet at the stream's own dot grid (PCL 100 dpi; Epson
// 360 dpi, each dot 3 x 5 pixels, which is 1/120 x 1/72 inch; ESC/POS a
// pixel a dot, 203 dpi or 180).
//
// Order of calls for a PDF: openPdf, addPdfPage for each sheet as it comes,
// closePdf. The document's bytes go to the sink as they are made, a page at a
// time, so its memory does not grow with the number of pages. Nothing here
// prints or exits; a sink that fails makes every later call fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "pages/paper_size.h"
#include "pages/printer_pages.h"

// Takes the next bytes of a document; false when they could not be written.
using ByteSink = std::function<bool(const uint8_t* bytes, size_t size)>;

struct PdfDocument {
    ByteSink sink;             // where the bytes go
    Paper paper;               // the size of every page but a piece of roll
    int pages = 0;             // pages added
    bool failed = false;       // the sink or the drawing failed; nothing more is written
    void* surface = nullptr;   // the PDF surface of the drawing library, from the first page on
    double widthPoints = 0, heightPoints = 0;  // the size its next page has
};

// Prepares a document; nothing is written before the first page.
void openPdf(PdfDocument& document, const Paper& paper, ByteSink sink);

// Adds the sheet as the next page. Returns false once anything has failed.
bool addPdfPage(PdfDocument& document, const PrintedPage& page);

// Writes the rest of the document (nothing when it has no page) and frees
// it. Returns false when anything failed, now or before.
bool closePdf(PdfDocument& document);

// Writes the sheet as one PNG image.
bool writePagePng(const PrintedPage& page, const ByteSink& sink);

// The PNG pixels of one dot, across and down.
constexpr int pngScale(int dotsPerInch, int pngDotsPerInch) { return pngDotsPerInch / dotsPerInch; }
constexpr int pclPngDotsPerInch = 100;
constexpr int epsonPngDotsPerInch = 360;
static_assert(pngScale(epsonDotsPerInchAcross, epsonPngDotsPerInch) == 3 &&
              pngScale(epsonDotsPerInchDown, epsonPngDotsPerInch) == 5);
