// The spooler of the web build: the page. There is no lp to start; a job's
// bytes are gathered here and handed to the page whole at its end, which
// shows them as pages for the browser's print dialog and offers them as a
// download (web/page.js, `Module.page.printed`).
#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/printing/spooler.h"

namespace {

std::vector<uint8_t> jobBytes;  // the job being gathered; one at a time, as the editor prints

EM_JS(void, pagePrinted, (const uint8_t* bytes, size_t size), {
    Module["page"].printed(HEAPU8.slice(bytes, bytes + size));
});

}  // namespace

bool spoolerPresent() { return true; }

bool startSpoolerJob(SpoolerJob& job, bool, bool, const std::string&) {
    job = SpoolerJob{};
    jobBytes.clear();
    return true;
}

bool spoolerWrite(SpoolerJob& job, const void* data, size_t size, int) {
    if (job.failed) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    jobBytes.insert(jobBytes.end(), bytes, bytes + size);
    return true;
}

bool finishSpoolerJob(SpoolerJob& job, int) {
    if (!job.failed) pagePrinted(jobBytes.data(), jobBytes.size());
    jobBytes.clear();
    jobBytes.shrink_to_fit();
    return !job.failed;
}
