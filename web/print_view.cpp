// The print view's reading of a print: the printer's bytes of one print
// ("Hpjet" or "Epson") read by the pages reader into sheets, each handed to
// the page (web/page.js, `Module.page.printedSheet`) as its dots, which it
// shows at their size on paper for the browser's print dialog.
//
// Called by the page after a print, while the editor waits for input; the
// fault of a stream that leaves the printer's language is returned, and the
// sheets before it are shown.
#include <emscripten.h>

#include <cstdint>
#include <string>

#include "pages/paper_size.h"
#include "pages/printer_pages.h"

namespace {

EM_JS(void, pageSheet, (int number, int width, int height, int dpiAcross, int dpiDown, const uint8_t* dots,
                        size_t stride), {
    Module["page"].printedSheet({number: number, width: width, height: height, dpiAcross: dpiAcross,
                                 dpiDown: dpiDown, stride: stride,
                                 dots: HEAPU8.slice(dots, dots + stride * height)});
});

std::string fault;  // the last reading's fault, for the page to read

}  // namespace

// Reads `size` bytes of a print on A4 (a4 not 0) or letter; returns the
// fault ("byte N: what"), empty when the print was whole.
extern "C" EMSCRIPTEN_KEEPALIVE const char* hzReadPrint(const uint8_t* bytes, size_t size, int a4) {
    PageReader reader;
    startPages(reader, a4 ? a4Paper() : letterPaper());
    PageSink sink = [](const PrintedPage& p) {
        pageSheet(p.number, p.width, p.height, p.dotsPerInchAcross, p.dotsPerInchDown, p.dots, p.stride);
        return true;
    };
    readPages(reader, bytes, size, sink);
    endPages(reader, sink);
    fault = reader.fault.found ? describeFault(reader.fault) : "";
    return fault.c_str();
}
