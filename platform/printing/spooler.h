// One job for the system spooler: `lp -o raw` for printer bytes or `lp` for a
// PDF, started without a shell and fed on its standard input. `-t` names the
// job (else lp says "(stdin)"); `-s` keeps "request id is ..." out of our
// output. An lp that exits or stops reading shows as a failed write, and is
// never waited on longer than the caller allows.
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

// `quiet` keeps lp's messages for the caller (`message`): graphics mode has no
// console for them. False with errno set when lp cannot start (ENOENT).
bool startSpoolerJob(SpoolerJob& job, bool quiet, bool raw, const std::string& title);

bool spoolerPresent();

// Waits at most `timeoutMs` for each part (-1: no limit). False, and the job
// marked failed, when the bytes did not all get through.
bool spoolerWrite(SpoolerJob& job, const void* data, size_t size, int timeoutMs);

// Waits at most `timeoutMs` (-1: no limit) before SIGTERM, then SIGKILL. True
// when every byte got through and lp exited 0; sets a quiet job's `message`.
bool finishSpoolerJob(SpoolerJob& job, int timeoutMs);
