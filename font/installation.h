// Where the running program's installation is: its folders are named
// relative to the executable's folder, so that an installation works
// wherever it was put or moved. /proc/self/exe has symbolic links resolved,
// so a program linked into another folder still finds its own installation.
#pragma once

#include <string>

// The folder `fromBin` (such as "../share/hz") as seen from the running
// program's folder; empty where the system does not say where the executable
// is.
std::string installationFolder(const char* fromBin);
