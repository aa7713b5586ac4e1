// How the build's tools write what they make (the font, the icons): under
// NAME.partial first, renamed to NAME once it is whole, so that a build that
// stops halfway never leaves a short file under the name the next step reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Writes `bytes` as the file `path`. When that fails, reports it as
// perror(path) does, removes what was written and returns false.
inline bool writeWholeFile(const char* path, const std::vector<uint8_t>& bytes) {
    const std::string partial = std::string(path) + ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0 ||
        std::rename(partial.c_str(), path) != 0) {
        std::perror(path);
        std::remove(partial.c_str());
        return false;
    }
    return true;
}
