/*
 * Builds file paths from the running executable's own location and returns the first candidate
 * that exists, trying the built-in folder last.
 */
#include "font/installation.h"

#include <limits.h>
#include <unistd.h>

std::string installationFolder(const char* fromBin) {
    char path[PATH_MAX];
    ssize_t size = ::readlink("/proc/self/exe", path, sizeof path);
    // readlink cuts a long path silently, so a full buffer counts as failure.
    if (size <= 0 || static_cast<size_t>(size) >= sizeof path) return {};
    std::string folder(path, static_cast<size_t>(size));
    size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return {};
    // Keeps the slash: "/opt/bin/x" leaves "/opt/bin/", ready for `fromBin`.
    folder.resize(slash + 1);
    return folder + fromBin;
}

std::string installedFile(const char* name, const char* fromBin, const char* builtFor) {
    const std::string folders[] = {installationFolder(fromBin), builtFor};
    for (const std::string& folder : folders) {
        // An empty folder would otherwise make "/" + name, a path at the root.
        if (folder.empty()) continue;
        std::string path = folder + "/" + name;
        if (::access(path.c_str(), F_OK) == 0) return path;
    }
    return {};
}
