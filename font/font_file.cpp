#include "font/font_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "font/file_io.h"
#include "font/glyph_cache.h"
#include "font/installation.h"

#ifndef HZ_DATA_DIR
#define HZ_DATA_DIR "/usr/local/share/hz"
#endif
// The data folder as seen from the folder the programs are installed in.
#ifndef HZ_DATA_FROM_BIN
#define HZ_DATA_FROM_BIN "../share/hz"
#endif

static_assert(glyphBytes == 2 * glyphRows, "a glyph row is two bytes");
static_assert(FontCopy::capacity == (size_t{INT16_MAX} + 1) * glyphBytes, "the copy holds every glyph an index names");

HanziCode codeOfGlyph(int glyph) {
    return HanziCode{static_cast<uint8_t>(0xA9 + glyph / 94), static_cast<uint8_t>(0xA1 + glyph % 94)};
}

bool openFont(FontFile& font, const char* path, FontAccess access) {
    closeFont(font);
    // Not blocking: a FIFO would otherwise wait here for a writer.
    const int mode = access == FontAccess::readWrite ? O_RDWR : O_RDONLY;
    int fd = ::open(path, mode | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    int err = 0;
    if (::fstat(fd, &info) != 0)
        err = errno;
    else if (S_ISDIR(info.st_mode))
        err = EISDIR;
    else if (!S_ISREG(info.st_mode))
        err = ENOENT;  // no font file by that name: only an ordinary file is one
    if (err != 0) {
        ::close(fd);
        errno = err;
        return false;
    }
    font.fd = fd;
    return true;
}

void closeFont(FontFile& font) {
    if (font.fd >= 0) ::close(font.fd);
    delete font.cache;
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
    return readUpTo(font.fd, buffer, size, offset);
}

int readGlyph(const FontFile& font, GlyphIndex index, uint8_t glyph[glyphBytes]) {
    if (font.cache != nullptr) {
        const int held = cachedGlyph(*font.cache, index, glyph);
        if (held >= 0) return held;
    }
    size_t got = readFontBytes(font, static_cast<int64_t>(index) * glyphBytes, glyph, glyphBytes);
    int rows = static_cast<int>(got / 2);
    std::memset(glyph + 2 * rows, 0, static_cast<size_t>(glyphBytes - 2 * rows));
    if (font.cache != nullptr) keepGlyph(*font.cache, index, glyph, rows);
    return rows;
}

bool writeGlyph(const FontFile& font, GlyphIndex index, const uint8_t glyph[glyphBytes]) {
    // The next read takes the glyph from the file, whatever got there.
    if (font.cache != nullptr) dropGlyph(*font.cache, index);
    return writeAt(font.fd, glyph, glyphBytes, static_cast<int64_t>(index) * glyphBytes);
}

bool copyFont(const FontFile& font, FontCopy& copy) {
    // An earlier copy may have been rearranged across the whole of its last
    // glyph: all of that is blanked again.
    const size_t before = static_cast<size_t>(glyphsHeld(copy)) * glyphBytes;
    int err = 0;
    const size_t got = readUpTo(font.fd, copy.bytes, FontCopy::capacity, 0, &err);
    // Half a row is no row: readGlyph leaves it blank too.
    copy.size = err != 0 ? 0 : got & ~size_t{1};
    const size_t dirty = got > before ? got : before;
    std::memset(copy.bytes + copy.size, 0, dirty - copy.size);
    if (err != 0) errno = err;
    return err == 0;
}

std::vector<std::string> fontFolders() {
    std::vector<std::string> folders = {"."};
    // From /proc/self/exe, so a program linked in from elsewhere finds its own folder.
    const std::string own = installationFolder(".");
    if (!own.empty()) {
        folders.push_back(std::filesystem::path(own).lexically_normal().parent_path().string());
        folders.push_back(std::filesystem::path(installationFolder(HZ_DATA_FROM_BIN)).lexically_normal().string());
    }
    folders.emplace_back(HZ_DATA_DIR);
    return folders;
}

std::string findFont(const char* name) {
    if (std::strchr(name, '/') != nullptr) return name;
    for (const std::string& folder : fontFolders()) {
        // A font in the current folder keeps the name it was asked by.
        std::string path = folder == "." ? std::string(name) : folder + "/" + name;
        if (::access(path.c_str(), F_OK) == 0) return path;
    }
    return {};
}

std::string locateFont(const char* name) {
    std::string found = findFont(name);
    return found.empty() ? name : found;
}

std::string fontFoldersText() {
    std::string text;
    for (const std::string& folder : fontFolders()) text += (text.empty() ? "" : ", ") + folder;
    return text;
}
