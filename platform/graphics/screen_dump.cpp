/*
 * Turns a buffer of colour numbers into a P6 image in memory, then writes that image to a path.
 * The encoder touches no file, so the writer has every byte ready before open empties an existing
 * file. Open, write and close can each fail, and each failure puts errno's text behind the path.
 */
#include "platform/graphics/screen_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/write_all.h"

const uint32_t defaultPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

std::vector<uint8_t> encodeScreenDump(const uint8_t* pixels, int width, int height) {
    std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    out.reserve(header.size() + static_cast<size_t>(width * height) * 3);
    for (int i = 0; i < width * height; ++i) {
        // The mask keeps the index inside the 16 entries: a pixel of 0x1C takes entry 12,
        // 0xFF5555, stored as 255, 85, 85.
        uint32_t rgb = defaultPalette[pixels[i] & 0x0F];
        out.push_back(static_cast<uint8_t>(rgb >> 16));
        out.push_back(static_cast<uint8_t>(rgb >> 8));
        out.push_back(static_cast<uint8_t>(rgb));
    }
    return out;
}

bool writeScreenDump(const std::string& path, const uint8_t* pixels, int width, int height,
                     std::string* err) {
    std::vector<uint8_t> bytes = encodeScreenDump(pixels, width, height);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (err) *err = path + ": " + std::strerror(errno);
        return false;
    }
    if (!writeAll(fd, bytes.data(), bytes.size())) {
        // The message is built before close, which may change errno.
        if (err) *err = path + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // Some write errors surface only at close, so its result counts too.
    if (::close(fd) != 0) {
        if (err) *err = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
