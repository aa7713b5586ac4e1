// A fuzz target without the fuzzer: runs each file named on the command
// line, and every file in each folder named, once through the target, in
// name order. The test builds link every target with this, so each change
// replays the corpora (and so every finding kept there) under the
// sanitizers of g++ and clang++ alike.
//
// Exit status 0 when every input ran (a broken property aborts), 1 when a
// file could not be read or there was none to run.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

void collect(const std::string& path, std::vector<std::string>& files) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        files.push_back(path);  // reported as unreadable below
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        files.push_back(path);
        return;
    }
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') names.push_back(path + "/" + entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) collect(name, files);
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) collect(argv[i], files);
    int status = files.empty() ? 1 : 0;
    for (const std::string& file : files) {
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            std::fprintf(stderr, "%s: cannot be read\n", file.c_str());
            status = 1;
            continue;
        }
        // Read before the run: a target may change the current folder.
        const std::string bytes = readWholeFile(file);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%s: %zu inputs replayed\n", argc > 0 ? argv[0] : "replay", files.size());
    return status;
}
