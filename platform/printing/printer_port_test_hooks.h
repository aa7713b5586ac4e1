// Test hooks of the printer port (printer_port.cpp), for the tests only: no
// program includes this.
#pragma once

// The longest the port waits for the printer to take a piece of a job, and
// for the spooler to end after the job; milliseconds.
void setPrinterWaitsForTest(int writeMs, int finishMs);
