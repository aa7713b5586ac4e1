// Test hooks of the editor's save (safe_save.cpp, recovery.cpp), for the tests only: no
// program includes this.
#pragma once

// Saves as on a file system without unnamed files (O_TMPFILE); the kept
// texts too.
void avoidUnnamedFilesForTest(bool avoid);

// Keeps texts so, alone (recovery.cpp); avoidUnnamedFilesForTest calls it.
void avoidUnnamedKeepsForTest(bool avoid);
