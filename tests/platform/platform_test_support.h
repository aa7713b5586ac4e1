// Helpers shared by the platform tests: entering graphics mode headless with
// given settings, reading screen regions as rows of characters, temporary
// files.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_internal.h"
#include "platform/graphics/graphics_test_hooks.h"
#include "tests/support/scratch_folder.h"

// The settings of one run; an empty value unsets the variable.
struct MachineSettings {
    std::string adapter;
    std::string keys;  // the text of the input script, written to a file
    std::string mouse;
    std::string screenDump;
    std::string display = "headless";
    DisplayWait wait = DisplayWait::forEvent;  // the window's: pollOnly where no one sends the events
};

inline void setOrUnset(const char* name, const std::string& value) {
    if (value.empty()) unsetenv(name);
    else setenv(name, value.c_str(), 1);
}

// The folder of this test process's own files, so tests may run side by
// side; it goes when the process's tests are done.
inline const std::string& tempFolder() {
    struct Folder : ::testing::Environment {
        std::string path = ::testing::TempDir() + "hz_platform_" + std::to_string(getpid());
        void TearDown() override { std::filesystem::remove_all(path); }
    };
    static Folder* folder = [] {
        auto* f = new Folder;
        std::filesystem::create_directories(f->path);
        ::testing::AddGlobalTestEnvironment(f);  // owns it from here
        return f;
    }();
    return folder->path;
}

inline std::string tempPath(const std::string& name) { return tempFolder() + "/" + name; }

// Enters graphics mode afresh with `m`; returns the driver and mode found.
inline std::pair<int, int> enterGraphics(const MachineSettings& m = {}) {
    resetGraphicsForTest();
    setOrUnset("HZ_ADAPTER", m.adapter);
    setOrUnset("HZ_MOUSE", m.mouse);
    setOrUnset("HZ_SCREEN_DUMP", m.screenDump);
    setOrUnset("HZ_DISPLAY", m.display);
    if (m.keys.empty()) {
        unsetenv("HZ_KEYS");
    } else {
        std::string path = tempPath("keys.txt");
        writeFile(path, m.keys);
        setenv("HZ_KEYS", path.c_str(), 1);
    }
    registerbgidriver(EGAVGA_driver);
    int driver = DETECT, mode = 0;
    initgraphWith(&driver, &mode, m.wait);
    return {driver, mode};
}

// The pixels of a rectangle as rows: '.' for colour 0, a hex digit otherwise.
inline std::vector<std::string> region(int left, int top, int width, int height) {
    std::vector<std::string> rows;
    for (int y = top; y < top + height; ++y) {
        std::string row;
        for (int x = left; x < left + width; ++x) {
            unsigned c = getpixel(x, y);
            row += c == 0 ? '.' : "0123456789ABCDEF"[c & 15];
        }
        rows.push_back(row);
    }
    return rows;
}

inline int countNonZero(int left, int top, int width, int height) {
    int n = 0;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x) n += getpixel(x, y) != 0;
    return n;
}
