// One print for the system spooler, in the form HZ_PRINT_AS asks for:
//   raw (default, also unset or empty)  the printer's bytes to `lp -o raw`
//   pdf  the bytes drawn as pages by hz-pdf-print.so (loaded at the first such
//        print, kept to the end) into one PDF for `lp`; lp starts with the first
//        page, so a print of no page starts no job
// readPrintForm before anything is opened for writing. The record must not
// move between start and finish. HZ_PRINTER always gets the printer's bytes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/printing/spooler.h"

struct HzPdfPrint;

struct EndPdfPrint {
    void operator()(HzPdfPrint* print) const;
};

enum class PrintForm { raw, pdf };

// False with `problem` (an "%s: %s" line, no newline) unless "raw" or "pdf".
bool readPrintForm(PrintForm& form, std::string& problem);

struct SpooledPrint {
    PrintForm form = PrintForm::raw;
    bool quiet = false;          // lp's messages are kept (job.message), not shown
    std::string title;           // the job's name in the queue: the text's file name
    int writeTimeoutMs = -1;     // longest wait for lp to take a piece; -1 none
    SpoolerJob job;              // lp, once started
    bool started = false;        // lp has been started for this print
    bool failed = false;         // a byte did not get through; the rest is dropped
    std::string fault;           // pdf: why the print cannot be made as PDF (the module could
                                 // not be loaded, or the bytes are no printer stream: the offset)
    std::unique_ptr<HzPdfPrint, EndPdfPrint> pdf;  // pdf: the pages being made, by the module
    SpooledPrint();
    SpooledPrint(SpooledPrint&&) noexcept;
    SpooledPrint& operator=(SpooledPrint&&) noexcept;
    ~SpooledPrint();
};

// False with errno set when there is no lp (ENOENT), with `fault` too when the
// PDF module cannot be loaded (ENOEXEC).
bool startSpooledPrint(SpooledPrint& print, PrintForm form, bool quiet, int writeTimeoutMs,
                       const std::string& title);

// False once the print has failed.
bool spooledPrintWrite(SpooledPrint& print, const void* bytes, size_t size);

// Waits at most `timeoutMs` for lp (-1: no limit). True when every byte got
// through and lp took the job, or a pdf print had no page and needed none.
bool finishSpooledPrint(SpooledPrint& print, int timeoutMs);

inline std::string pdfProblem(const SpooledPrint& print) { return "cannot print as PDF: " + print.fault; }
