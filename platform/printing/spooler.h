// One print job handed to the system spooler: `lp -o raw` for the printer's
// own bytes, or `lp` for a document it converts itself (a PDF), started
// without a shell, reading the job's bytes on its standard input. The job is
// named for the queue (`-t`, else lp calls every job "(stdin)"), and lp is
// silent about it (`-s`: no "request id is ..." in the program's output).
//
// Order of calls: startSpoolerJob, spoolerWrite as often as needed,
// finishSpoolerJob. A spooler that exits early or stops reading shows as a
// failed write; it is never waited on longer than the caller allows.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

struct SpoolerJob {
    pid_t pid = -1;    // the lp process, -1 when none runs
    int input = -1;    // write end of the pipe to its standard input
    int messages = -1; // quiet: an unnamed file that takes lp's standard error
    bool failed = false;  // a write did not get through; later bytes are dropped
    std::string message;  // quiet: lp's last line on standard error, once it has ended
};

// Starts lp, with `-o raw` when `raw`, the job named `title` (none when
// empty). With `quiet`, lp's own messages are not shown (a program in
// graphics mode has no console to show them on) but kept for the caller
// (`message`). Returns false with errno set when it cannot be started (no lp
// on the PATH: ENOENT).
bool startSpoolerJob(SpoolerJob& job, bool quiet, bool raw, const std::string& title);

// Whether there is an lp to start, without starting it.
bool spoolerPresent();

// Writes all `size` bytes, waiting at most `timeoutMs` milliseconds for the
// spooler to take each part (-1: as long as it takes). Returns false, and
// marks the job failed, when the bytes did not all get through.
bool spoolerWrite(SpoolerJob& job, const void* data, size_t size, int timeoutMs);

// Closes the spooler's input and reaps it, waiting at most `timeoutMs` (-1:
// as long as it takes) before stopping it (SIGTERM, then SIGKILL). Returns true when every byte got
// through and lp ended with status 0. A quiet job's `message` is then set.
bool finishSpoolerJob(SpoolerJob& job, int timeoutMs);
