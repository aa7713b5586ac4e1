// One print for the system spooler, in the form HZ_PRINT_AS asks for:
//
//   raw (the default, also when unset or empty)  the printer's own bytes, to
//        `lp -o raw`, started at once
//   pdf  the bytes read as the printer would print them (pages/) and sent as
//        one PDF document to `lp`, which any printer takes; lp is started
//        with the first page, and a print of no page starts no job at all.
//        The pages are drawn in this program by the module hz-pdf-print.so
//        (platform/pdf_print_module.h), loaded at the first such print and kept
//        to the end; a module that cannot be loaded fails the print
//
// Order of calls: readPrintForm (once, before anything is opened for
// writing), startSpooledPrint, spooledPrintWrite as often as needed,
// finishSpooledPrint. The record must stay where it is from start to finish.
// Only the spooler's input changes with the form: what the program sends
// stays the printer's bytes, and HZ_PRINTER always receives those.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/printing/spooler.h"

struct HzPdfPrint;

// Frees a print of the module.
struct EndPdfPrint {
    void operator()(HzPdfPrint* print) const;
};

enum class PrintForm { raw, pdf };

// HZ_PRINT_AS. Returns false with `problem` saying why for a value that is
// neither "raw" nor "pdf" (an "%s: %s" line without its newline).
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

// Starts a print, the job named `title` in the queue. Returns false with
// errno set when there is no spooler to print through (no lp on the PATH:
// ENOENT), and with `fault` set too when the module that draws a PDF cannot
// be loaded (ENOEXEC).
bool startSpooledPrint(SpooledPrint& print, PrintForm form, bool quiet, int writeTimeoutMs,
                       const std::string& title);

// Hands on the next bytes of the print; false once the print has failed.
bool spooledPrintWrite(SpooledPrint& print, const void* bytes, size_t size);

// Ends the print and waits at most `timeoutMs` for lp (-1: as long as it
// takes). Returns true when every byte got through and lp accepted the job,
// or when a pdf print had no page and so needed no job.
bool finishSpooledPrint(SpooledPrint& print, int timeoutMs);

// "cannot print as PDF: REASON", the words every program gives a print's
// `fault`.
inline std::string pdfProblem(const SpooledPrint& print) { return "cannot print as PDF: " + print.fault; }
