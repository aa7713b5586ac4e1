// The files of a test: a fresh folder of its own, removed with everything in
// it when the test is done, and whole files read and written.
#pragma once

#include <string>
#include <vector>

class ScratchFolder {
public:
    // A new folder under the system's temporary folder, its name beginning
    // with `prefix`. Throws when none can be made.
    explicit ScratchFolder(const std::string& prefix = "hz_test");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    std::vector<std::string> names() const;  // the files in it, sorted

private:
    std::string dir_;
};

// Whole files, bytes as they stand. A file that cannot be read reads empty.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
