// The output devices of the batch programs, opened by name as DOS opened them.
//
//   "PRN", "LPT1" (any case)  the printer: the file or device HZ_PRINTER names
//                             (opened for writing, created or emptied), else
//                             one spooler job, in the form HZ_PRINT_AS asks
//                             for (platform/printing/spooled_print.h)
//   "CON" (any case)          standard output; on a UTF-8 terminal the bytes
//                             are shown as code page 437 would show them,
//                             anywhere else they pass unchanged
//   any other name            a path, created or emptied
//
// Order of calls: openOutputDevice, writeOutputDevice as often as needed (in
// large pieces: every call is a system call), closeOutputDevice. A write that
// fails is remembered, once, and every later byte is dropped; the caller
// learns of it from closeOutputDevice, so a run is never cut short by it.
// A pipe whose reader has gone is such a failed write too (EPIPE: SIGPIPE
// is ignored once a device is opened), and so is an lp that dies. A FIFO
// with no reader is not waited for: opening it fails (ENXIO).
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "platform/printing/spooled_print.h"

struct OutputDevice {
    int fd = -1;               // the file or standard output; -1 for the spooler or when closed
    bool console = false;      // fd is standard output, which is not ours to close
    bool consoleUtf8 = false;  // console bytes go out as their code page 437 characters in UTF-8
    bool spooled = false;      // the bytes go to `print`
    SpooledPrint print;        // the spooler's job, when spooled
    std::string name;          // the printer's name as it was opened, for reports
    int error = 0;             // errno of the first failure, 0 while every byte got through
    std::string report;        // a failure errno cannot tell, as its whole "%s: %s" line (no newline)
    std::string shown;         // scratch for the UTF-8 form of console bytes
};

// How long the spooler may take to accept one piece, or to finish the job.
constexpr int spoolerTimeoutMs = 60000;

// The ordinary file that opening `name` would write into, when one is there
// already: the file HZ_PRINTER names for the printer, standard output for the
// console, else the path itself (links followed). Returns false, leaving
// `info` alone, when `name` writes into no existing ordinary file (the
// spooler, a terminal, a device, a path not made yet): such an output cannot
// overwrite a file that is being read.
bool outputDeviceFile(const char* name, struct stat& info);

// Whether `name` is the console, standard output.
bool isConsoleName(const char* name);

// Opens the device called `name`. Returns false with errno set when it cannot
// be opened (no lp to start for the printer: ENOENT; the console when
// standard output is closed: EBADF), and with `report` set
// when a setting forbids it (an unknown HZ_PRINT_AS, EINVAL) or a print as
// PDF cannot be made (its module cannot be loaded). Nothing has been opened
// for writing then.
// A print through the spooler is named `jobTitle` in its queue.
bool openOutputDevice(OutputDevice& device, const char* name, const std::string& jobTitle = {});

// Writes all `size` bytes, looping over partial writes. After a failure the
// bytes are dropped.
void writeOutputDevice(OutputDevice& device, const void* bytes, size_t size);

// Closes the device (standard output stays open) and, for the spooler, waits
// for lp to end. Returns false with errno set to the first failure of the
// device's life: a failed write or close, or an lp that failed (EIO); with
// `report` set too when a print as PDF found bytes that are no printer
// graphics (EPROTO).
bool closeOutputDevice(OutputDevice& device);
