#include "font/font_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#ifndef HZ_DATA_DIR
#define HZ_DATA_DIR "/usr/local/share/hz"
#endif
// The data folder as seen from the folder the programs are installed in.
#ifndef HZ_DATA_FROM_BIN
#define HZ_DATA_FROM_BIN "../share/hz"
#endif

static_assert(glyphBytes == 2 * glyphRows, "a glyph row is two bytes");

GlyphIndex glyphIndexOf(uint8_t lead, uint8_t trail) {
    // The 16-bit wrap-around of the original arithmetic is part of the mapping:
    // lead bytes 0xA1..0xA8 land below zero and are lifted by one row block.
    int16_t b1 = static_cast<int8_t>(lead);
    int16_t b2 = static_cast<int8_t>(trail);
    auto index = static_cast<int16_t>(b1 * 94 + b2 + 8273);
    if (index < 0) index = static_cast<int16_t>(index + 752);
    return index;
}

HanziCode codeOfGlyph(int glyph) {
    return HanziCode{static_cast<uint8_t>(0xA9 + glyph / 94), static_cast<uint8_t>(0xA1 + glyph % 94)};
}

bool openFont(FontFile& font, const char* path) {
    closeFont(font);
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        void* map = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            font.map = static_cast<const uint8_t*>(map);
            font.mapSize = static_cast<size_t>(info.st_size);
        }
    }
    font.fd = fd;
    return true;
}

void closeFont(FontFile& font) {
    if (font.map) ::munmap(const_cast<uint8_t*>(font.map), font.mapSize);
    if (font.fd >= 0) ::close(font.fd);
    font = FontFile{};
}

int64_t fontLength(const FontFile& font) {
    struct stat info {};
    if (font.fd < 0 || ::fstat(font.fd, &info) != 0) return -1;
    return info.st_size;
}

int16_t glyphCountOf(int64_t length) {
    if (length < 0) return 0;
    return static_cast<int16_t>(static_cast<uint16_t>(length / glyphBytes));
}

size_t readFontBytes(const FontFile& font, int64_t offset, void* buffer, size_t size) {
    if (offset < 0 || font.fd < 0) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    auto at = static_cast<uint64_t>(offset);
    if (at < font.mapSize) {
        done = font.mapSize - at < size ? font.mapSize - at : size;
        std::memcpy(out, font.map + at, done);
    }
    while (done < size) {
        ssize_t got = ::pread(font.fd, out + done, size - done, static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

int readGlyph(const FontFile& font, GlyphIndex index, uint8_t glyph[glyphBytes]) {
    size_t got = readFontBytes(font, static_cast<int64_t>(index) * glyphBytes, glyph, glyphBytes);
    int rows = static_cast<int>(got / 2);
    std::memset(glyph + 2 * rows, 0, static_cast<size_t>(glyphBytes - 2 * rows));
    return rows;
}

namespace {

// The data folder of the installation this program runs from, wherever that
// installation was put or moved; empty where the system does not say where
// the executable is. /proc/self/exe has symbolic links resolved, so a program
// linked into another folder still finds its own data.
std::string installedBeside() {
    char path[PATH_MAX];
    ssize_t size = ::readlink("/proc/self/exe", path, sizeof path);
    if (size <= 0 || static_cast<size_t>(size) >= sizeof path) return {};
    std::string folder(path, static_cast<size_t>(size));
    size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return {};
    folder.resize(slash + 1);
    return folder + HZ_DATA_FROM_BIN;
}

}  // namespace

std::string locateFont(const char* name) {
    if (::access(name, F_OK) == 0 || std::strchr(name, '/') != nullptr) return name;
    // The programs' own folder is not searched: the build puts a font beside
    // them, and a program run from elsewhere must not take it for installed.
    const std::string folders[] = {installedBeside(), HZ_DATA_DIR};
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        std::string installed = folder + "/" + name;
        if (::access(installed.c_str(), F_OK) == 0) return installed;
    }
    return name;
}
