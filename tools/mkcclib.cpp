// mkcclib: writes the font file CCLIB.16, and beside it UNIFONT.16 (the
// glyphs of the characters beyond GB2312), from a Unicode .hex bitmap font.
//   mkcclib /usr/share/unifont/unifont.hex CCLIB.16 [UNIFONT.16]
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/cclib_builder.h"
#include "tools/whole_file.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s unifont.hex CCLIB.16 [UNIFONT.16]\n", argv[0]);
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
    if (!writeWholeFile(argv[2], font)) return 1;
    if (argc == 3) return 0;
    if (!buildUnifont(text.str(), font, &err)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], err.c_str());
        return 1;
    }
    return writeWholeFile(argv[3], font) ? 0 : 1;
}
