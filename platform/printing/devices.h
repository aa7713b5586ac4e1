// The batch programs' output devices, opened by name as DOS did:
//   "PRN", "LPT1"  HZ_PRINTER's file or device (created or emptied), else one
//                  spooler job in the HZ_PRINT_AS form (spooled_print.h)
//   "CON"          standard output; on a UTF-8 terminal shown as code page 437
//   other          a path, created or emptied
// Write in large pieces: each call is a system call. The first failure is kept
// and later bytes dropped, so a run is never cut short; closeOutputDevice tells
// it. A gone pipe reader is such a failure (SIGPIPE is ignored once opened), as
// is a dying lp. A FIFO with no reader fails at once (ENXIO), never waits.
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

constexpr int spoolerTimeoutMs = 60000;

// The existing ordinary file `name` would write into (HZ_PRINTER's, stdout's,
// or the path, links followed). False, `info` untouched, when there is none:
// such an output cannot overwrite a file being read.
bool outputDeviceFile(const char* name, struct stat& info);

bool isConsoleName(const char* name);

// False with errno set when it cannot open (no lp: ENOENT; stdout closed:
// EBADF), with `report` set for a forbidding setting (bad HZ_PRINT_AS, EINVAL)
// or an unloadable PDF module. Nothing is open for writing then.
bool openOutputDevice(OutputDevice& device, const char* name, const std::string& jobTitle = {});

void writeOutputDevice(OutputDevice& device, const void* bytes, size_t size);

// Standard output stays open; for the spooler, waits for lp. False with errno
// of the device's first failure (write, close, lp failed: EIO); `report` too
// when a PDF print found bytes that are no printer graphics (EPROTO).
bool closeOutputDevice(OutputDevice& device);
