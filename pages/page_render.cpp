// Drawing sheets with cairo and libpng. A PDF sheet is a one-bit stencil mask
// carrying its own CCITT G4 coding, so the document embeds that as is. A PNG is
// one-bit grey, a row at a time. Failures mark the document failed; nothing is
// reported here.
#include "pages/page_render.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "pages/ccitt_g4.h"

namespace {

// Cairo keeps a word's first pixel in its lowest bit on little-endian, highest
// on big-endian; sheets keep the leftmost dot in bit 7 of a byte.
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

void freeCoding(void* coding) { delete static_cast<std::vector<uint8_t>*>(coding); }

// The PDF then holds this coding instead of compressing the pixels; out of
// memory, the pixels are compressed as before.
void attachG4(cairo_surface_t* mask, const PrintedPage& page) {
    auto* coding = new std::vector<uint8_t>;
    encodeG4(page.dots, page.stride, page.width, page.height, *coding);
    // A 1 sample paints. Cairo assumes the end-of-block code and refuses an
    // EndOfBlock parameter.
    const std::string params =
        "Columns=" + std::to_string(page.width) + " Rows=" + std::to_string(page.height) + " K=-1 BlackIs1=true";
    auto* paramsCopy = new std::vector<uint8_t>(params.begin(), params.end());
    if (cairo_surface_set_mime_data(mask, CAIRO_MIME_TYPE_CCITT_FAX_PARAMS, paramsCopy->data(), paramsCopy->size(),
                                    freeCoding, paramsCopy) != CAIRO_STATUS_SUCCESS) {
        delete paramsCopy;
        delete coding;
        return;
    }
    if (cairo_surface_set_mime_data(mask, CAIRO_MIME_TYPE_CCITT_FAX, coding->data(), coding->size(), freeCoding,
                                    coding) != CAIRO_STATUS_SUCCESS)
        delete coding;
}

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
    attachG4(mask, page);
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
    const bool ownSize = page.widthPoints > 0 && page.heightPoints > 0;
    const double width = ownSize ? page.widthPoints : document.paper.widthPoints;
    const double height = ownSize ? page.heightPoints : document.paper.heightPoints;
    if (document.surface == nullptr) {
        document.surface = cairo_pdf_surface_create_for_stream(writeToDocument, &document, width, height);
        if (!checkSurface(document)) return false;
    } else if (width != document.widthPoints || height != document.heightPoints) {
        // Only on a change: resetting the same size lost the last dot column of an
        // image whose width is no multiple of 8.
        cairo_pdf_surface_set_size(surfaceOf(document), width, height);
    }
    document.widthPoints = width;
    document.heightPoints = height;
    cairo_surface_t* surface = surfaceOf(document);
    if (anyInk(page)) {
        cairo_surface_t* mask = inkMask(page);
        cairo_t* cr = cairo_create(surface);
        // One image dot is one printer dot.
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

namespace {

// A set bit is white paper, a clear one ink; each sheet dot is `across` x
// `down` pixels.
struct PngRows {
    const PrintedPage* page;
    int across, down;
    uint32_t widened[256];  // a sheet byte's pixels, inverted, in the low 8 * across bits
    std::vector<uint8_t> row;  // one pixel row
};
static_assert(8 * pngScale(epsonDotsPerInchAcross, epsonPngDotsPerInch) <= 32 &&
                  8 * pngScale(pclDotsPerInch, pclPngDotsPerInch) <= 32,
              "a widened byte fits its word");

void widenTable(PngRows& rows) {
    for (int b = 0; b < 256; ++b) {
        uint32_t bits = 0;
        for (int k = 7; k >= 0; --k)
            for (int i = 0; i < rows.across; ++i) bits = bits << 1 | (((b >> k) & 1) ^ 1);
        rows.widened[b] = bits;
    }
}

void fillRow(PngRows& rows, int y) {
    const PrintedPage& page = *rows.page;
    const uint8_t* from = page.dots + static_cast<size_t>(y) * page.stride;
    uint8_t* to = rows.row.data();
    for (size_t i = 0; i < page.stride; ++i) {
        const uint32_t bits = rows.widened[from[i]];
        for (int k = rows.across - 1; k >= 0; --k) *to++ = static_cast<uint8_t>(bits >> (8 * k));
    }
}

void writeToPngSink(png_structp png, png_bytep data, png_size_t length) {
    const auto* sink = static_cast<const ByteSink*>(png_get_io_ptr(png));
    if (!(*sink)(data, length)) png_error(png, "write");
}

void flushNothing(png_structp) {}

[[noreturn]] void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quietWarning(png_structp, png_const_charp) {}

// libpng fails by a long jump back here: nothing with a destructor lives here.
bool writePngRows(png_structp png, png_infop info, PngRows& rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    const PrintedPage& page = *rows.page;
    png_set_IHDR(png, info, static_cast<png_uint_32>(page.width * rows.across),
                 static_cast<png_uint_32>(page.height * rows.down), 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < page.height; ++y) {
        fillRow(rows, y);
        for (int k = 0; k < rows.down; ++k) png_write_row(png, rows.row.data());
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

bool writePagePng(const PrintedPage& page, const ByteSink& sink) {
    const int pngDpi = page.language == PrinterLanguage::escpos ? page.dotsPerInchAcross
                       : page.language == PrinterLanguage::pcl ? pclPngDotsPerInch
                                                               : epsonPngDotsPerInch;
    PngRows rows{&page, pngScale(page.dotsPerInchAcross, pngDpi), pngScale(page.dotsPerInchDown, pngDpi), {}, {}};
    widenTable(rows);
    rows.row.assign(page.stride * static_cast<size_t>(rows.across), 0);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    if (info != nullptr) {
        png_set_write_fn(png, const_cast<ByteSink*>(&sink), writeToPngSink, flushNothing);
        ok = writePngRows(png, info, rows);
    }
    png_destroy_write_struct(&png, &info);
    return ok;
}
