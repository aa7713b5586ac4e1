// Test hooks of the editor's save (safe_save.cpp), for the tests only: no
// program includes this.
#pragma once

// Saves as on a file system without unnamed files (O_TMPFILE).
void avoidUnnamedFilesForTest(bool avoid);
