// For tests only: the scan of a text checks it in the widest vector chunks
// the processor has, which on most machines leaves the narrower ways untried.
#pragma once

// Narrows the scan's chunks to at most `widest` bytes (32, 16, or 0 for the
// scalar scan alone), never wider than the processor allows; returns the
// width before, to put back.
int narrowScanForTest(int widest);
