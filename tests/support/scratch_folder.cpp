/*
 * Gives a test a folder of its own for as long as the object lives, with helpers that read and
 * write whole files. The members turn a name into a path under dir_ and hand it to the free
 * functions.
 */
#include "tests/support/scratch_folder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

ScratchFolder::ScratchFolder(const std::string& prefix) {
    // mkdtemp replaces the six X's in place, so it needs this writable copy, which afterwards
    // holds the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("no scratch folder " + pattern + ": " + std::strerror(errno));
    dir_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // With an error code, a failed removal is not thrown out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void ScratchFolder::write(const std::string& name, const std::string& bytes) const { writeFile(path(name), bytes); }

std::string ScratchFolder::read(const std::string& name) const { return readFile(path(name)); }

bool ScratchFolder::exists(const std::string& name) const { return fileExists(path(name)); }

std::vector<std::string> ScratchFolder::names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) found.push_back(entry.path().filename());
    // Directory iteration has no fixed order; sorting makes the result repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are flushed before the
    // function returns.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }
