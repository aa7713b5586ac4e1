// Drawing sheets with cairo. A sheet becomes a one-bit cairo image in the
// order cairo keeps one-bit pixels; in a PDF it is the mask through which
// black is painted (a stencil image, one bit a dot, compressed losslessly),
// in a PNG a one-bit grey image.
//
// Error policy: every failure (of cairo, or of the sink) marks the document
// failed and is returned; nothing is reported here.
#include "pages/page_render.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

// Cairo's one-bit images keep the first pixel of each 32-bit word in its
// lowest bit on a little-endian machine, in its highest bit on a big-endian
// one; sheets keep the leftmost dot in bit 7 of each byte.
struct BitOrder {
    uint8_t reversed[256];
    BitOrder() {
        for (int b = 0; b < 256; ++b) {
            int r = 0;
            for (int k = 0; k < 8; ++k) r |= ((b >> k) & 1) << (7 - k);
            reversed[b] = static_cast<uint8_t>(r);
        }
    }
};
const BitOrder bitOrder;

inline uint8_t toCairoByte(uint8_t b) {
    if constexpr (std::endian::native == std::endian::little) return bitOrder.reversed[b];
    return b;
}

// Sets pixel x of a cairo one-bit row.
inline void setCairoPixel(uint8_t* row, int x) {
    const int bit = std::endian::native == std::endian::little ? x % 8 : 7 - x % 8;
    row[x / 8] |= static_cast<uint8_t>(1u << bit);
}

bool anyInk(const PrintedPage& page) {
    const uint8_t* end = page.dots + page.stride * static_cast<size_t>(page.height);
    return std::any_of(page.dots, end, [](uint8_t b) { return b != 0; });
}

cairo_status_t writeToDocument(void* closure, const unsigned char* data, unsigned int length) {
    auto* document = static_cast<PdfDocument*>(closure);
    if (document->failed || !document->sink(data, length)) {
        document->failed = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t writeToSink(void* closure, const unsigned char* data, unsigned int length) {
    const auto* sink = static_cast<const ByteSink*>(closure);
    return (*sink)(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// The sheet's dots as a cairo one-bit image of the same size, ink set.
cairo_surface_t* inkMask(const PrintedPage& page) {
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, page.width, page.height);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) return mask;
    cairo_surface_flush(mask);
    uint8_t* data = cairo_image_surface_get_data(mask);
    const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(mask));
    for (int y = 0; y < page.height; ++y) {
        const uint8_t* from = page.dots + static_cast<size_t>(y) * page.stride;
        uint8_t* to = data + static_cast<size_t>(y) * stride;
        std::memset(to, 0, stride);
        for (size_t i = 0; i < page.stride; ++i) to[i] = toCairoByte(from[i]);
    }
    cairo_surface_mark_dirty(mask);
    return mask;
}

cairo_surface_t* surfaceOf(const PdfDocument& document) { return static_cast<cairo_surface_t*>(document.surface); }

bool checkSurface(PdfDocument& document) {
    if (cairo_surface_status(surfaceOf(document)) != CAIRO_STATUS_SUCCESS) document.failed = true;
    return !document.failed;
}

}  // namespace

void openPdf(PdfDocument& document, const Paper& paper, ByteSink sink) {
    document = PdfDocument{};
    document.sink = std::move(sink);
    document.paper = paper;
}

bool addPdfPage(PdfDocument& document, const PrintedPage& page) {
    if (document.failed) return false;
    if (document.surface == nullptr) {
        document.surface =
            cairo_pdf_surface_create_for_stream(writeToDocument, &document, page.widthPoints, page.heightPoints);
        if (!checkSurface(document)) return false;
    }
    cairo_surface_t* surface = surfaceOf(document);
    // The paper's size, or a piece of roll's own.
    cairo_pdf_surface_set_size(surface, page.widthPoints, page.heightPoints);
    if (anyInk(page)) {
        cairo_surface_t* mask = inkMask(page);
        cairo_t* cr = cairo_create(surface);
        // One dot of the image is one dot of the printer: 1/100 inch,
        // 1/120 by 1/72 inch, or 1/203 inch (1/180) square.
        cairo_scale(cr, pointsPerInch / page.dotsPerInchAcross, pointsPerInch / page.dotsPerInchDown);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
        cairo_mask(cr, pattern);
        cairo_pattern_destroy(pattern);
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) document.failed = true;
        cairo_destroy(cr);
        cairo_surface_destroy(mask);
    }
    cairo_surface_show_page(surface);
    ++document.pages;
    return checkSurface(document);
}

bool closePdf(PdfDocument& document) {
    if (document.surface != nullptr) {
        cairo_surface_t* surface = surfaceOf(document);
        cairo_surface_finish(surface);
        checkSurface(document);
        cairo_surface_destroy(surface);
        document.surface = nullptr;
    }
    return !document.failed;
}

bool writePagePng(const PrintedPage& page, const ByteSink& sink) {
    const int pngDpi = page.language == PrinterLanguage::escpos ? page.dotsPerInchAcross
                       : page.language == PrinterLanguage::pcl ? pclPngDotsPerInch
                                                               : epsonPngDotsPerInch;
    const int across = pngScale(page.dotsPerInchAcross, pngDpi), down = pngScale(page.dotsPerInchDown, pngDpi);
    // A one-bit PNG is grey: a set bit is white paper, a clear one ink.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_A1, page.width * across, page.height * down);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return false;
    }
    cairo_surface_flush(image);
    uint8_t* data = cairo_image_surface_get_data(image);
    const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(image));
    std::vector<uint8_t> ink(stride);
    for (int y = 0; y < page.height; ++y) {
        std::fill(ink.begin(), ink.end(), 0);
        for (int x = 0; x < page.width; ++x)
            if (page.ink(x, y))
                for (int k = 0; k < across; ++k) setCairoPixel(ink.data(), x * across + k);
        for (int k = 0; k < down; ++k) {
            uint8_t* row = data + static_cast<size_t>(y * down + k) * stride;
            for (size_t i = 0; i < stride; ++i) row[i] = static_cast<uint8_t>(~ink[i]);
        }
    }
    cairo_surface_mark_dirty(image);
    const bool ok = cairo_surface_write_to_png_stream(image, writeToSink, const_cast<ByteSink*>(&sink)) ==
                    CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(image);
    return ok;
}
