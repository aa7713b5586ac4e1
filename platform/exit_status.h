// The exit statuses of every program of the suite.
#pragma once

enum ExitStatus {
    exitSuccess = 0,      // all went well
    exitFailure = 1,      // a failure, reported on standard error
    exitUsage = 2,        // after the usage text
    exitScriptEnded = 3,  // hzedit headless: the input script had nothing left
};
