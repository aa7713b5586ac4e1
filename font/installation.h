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

// The file `name` installed with the running program, in the folder
// `fromBin` names from its executable's folder, else in `builtFor`, the
// folder the suite was built to be installed in: the first of them that
// holds it, as a full path; empty when neither does.
std::string installedFile(const char* name, const char* fromBin, const char* builtFor);
