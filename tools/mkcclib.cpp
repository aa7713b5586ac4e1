// mkcclib: writes the font file CCLIB.16 from a Unicode .hex bitmap font.
//   mkcclib /usr/share/unifont/unifont.hex CCLIB.16
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/cclib_builder.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s unifont.hex CCLIB.16\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> font;
    std::string err;
    if (!buildCclib(text.str(), font, &err)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], err.c_str());
        return 1;
    }
    // Written under another name and renamed, so a build that stops halfway
    // never leaves a short font behind.
    std::string partial = std::string(argv[2]) + ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out || std::fwrite(font.data(), 1, font.size(), out) != font.size() || std::fclose(out) != 0 ||
        std::rename(partial.c_str(), argv[2]) != 0) {
        std::perror(argv[2]);
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
