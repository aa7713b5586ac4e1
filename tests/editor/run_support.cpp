/*
 * Sets up the two folders a run of the editor works with, launches it under a fixed environment,
 * and decodes the screen dump it leaves. Both run and start pass through optionsFor, which writes
 * the key script and builds the environment just before the launch. The dump is turned into colour
 * numbers by readDump, and textAt matches those against the font shapes to recover characters.
 */
#include "run_support.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "font/ascii_font.h"
#include "font/font_file.h"
#include "tests/support/run_program.h"

namespace {

constexpr int runTimeoutMs = 120000;  // a safety net against hangs only

// The position in this table is the colour number that readDump stores, so the order of the
// entries matters.
const unsigned char palette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

}  // namespace

// The font is linked, not copied, so a write through CCLIB.16 would change the build's own font.
// The spare folder is made here because TMPDIR names it.
WorkFolder::WorkFolder(bool withFont) : ScratchFolder("hzedit_run") {
    if (withFont) fs::create_symlink(HZ_BIN_DIR "/CCLIB.16", path("CCLIB.16"));
    fs::create_directory(spareFolder());
}

std::vector<std::string> WorkFolder::recoveryFiles() const {
    std::vector<std::string> found;
    // directory_iterator throws on a missing folder; a run that kept nothing may never have made
    // this one, and then the list is empty.
    if (fs::is_directory(recoveryFolder()))
        for (const auto& entry : fs::directory_iterator(recoveryFolder())) found.push_back(entry.path());
    return found;
}

std::vector<std::string> WorkFolder::otherFiles(const std::vector<std::string>& known) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir())) {
        std::string name = entry.path().filename();
        if (name == "CCLIB.16") continue;
        bool isKnown = false;
        for (const auto& k : known) isKnown = isKnown || k == name;
        if (!isKnown) names.push_back(name);
    }
    return names;
}

RunOptions WorkFolder::optionsFor(const std::string& script,
                                  std::vector<std::pair<std::string, std::string>> env) const {
    // The script lies in the keeping folder, so otherFiles never reports it. Each call overwrites
    // the one before.
    keeping_.write("keys.txt", script);
    std::vector<std::pair<std::string, std::string>> full = {
        {"HZ_DISPLAY", "headless"}, {"HZ_KEYS", keeping_.path("keys.txt")}, {"PATH", "/usr/bin:/bin"},
        {"HOME", keeping_.path("home")}, {"XDG_STATE_HOME", keeping_.path("state")}, {"TMPDIR", spareFolder()}};
    // A name already in the defaults is overwritten in place, so it is passed once. {"TMPDIR",
    // "<unset>"} replaces the default path and is then dropped by the loop below.
    for (auto& [name, value] : env) {
        bool replaced = false;
        for (auto& kv : full)
            if (kv.first == name) kv.second = value, replaced = true;
        if (!replaced) full.emplace_back(name, value);
    }
    RunOptions options;
    options.folder = dir();
    options.exactEnvironment = true;
    for (auto& [name, value] : full)
        if (value != "<unset>") options.environment.emplace_back(name, value);
    options.timeoutMs = runTimeoutMs;
    return options;
}

RunResult WorkFolder::run(const std::vector<std::string>& args, const std::string& script,
                          std::vector<std::pair<std::string, std::string>> env) const {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return resultOf(runProgram(argv, optionsFor(script, std::move(env))));
}

pid_t WorkFolder::start(const std::vector<std::string>& args, const std::string& script,
                        std::vector<std::pair<std::string, std::string>> env) const {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return startProgram(argv, optionsFor(script, std::move(env)), "/dev/null", keeping_.path("err.txt"));
}

// A dump that can't be used gives a default Screen, for which valid() is false.
Screen readDump(const fs::path& file) {
    Screen screen;
    std::string bytes = readFile(file);
    std::istringstream in(bytes);
    std::string magic;
    int maxValue = 0;
    in >> magic >> screen.width >> screen.height >> maxValue;
    if (magic != "P6" || maxValue != 255) return Screen{};
    // Exactly one whitespace byte ends the header. Skipping more could swallow pixel bytes that
    // happen to equal a space or newline.
    in.get();
    auto offset = static_cast<size_t>(in.tellg());
    size_t pixels = static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height);
    // The size must match exactly, which rejects a dump cut short: "P6\n640 480\n255\n" is 15
    // bytes, so 640 x 480 needs 921615.
    if (bytes.size() != offset + 3 * pixels) return Screen{};
    screen.colours.assign(pixels, -1);
    for (size_t i = 0; i < pixels; ++i) {
        const auto* rgb = reinterpret_cast<const unsigned char*>(bytes.data() + offset + 3 * i);
        for (int c = 0; c < 16; ++c)
            if (std::memcmp(rgb, palette[c], 3) == 0) screen.colours[i] = c;
    }
    return screen;
}

// Nothing checks bounds: the caller must keep all 8 * count columns and 8 rows on the screen.
std::string textAt(const Screen& screen, int x, int y, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        char found = '?';
        // The lowest code whose shape fits wins. A real '?' and an unknown shape read alike.
        for (int ch = 32; ch < 127 && found == '?'; ++ch) {
            bool same = true;
            for (int r = 0; r < 8 && same; ++r)
                for (int c = 0; c < 8 && same; ++c) {
                    // Bit 0x80 is the leftmost pixel, and any colour but 0 counts as ink, -1
                    // included.
                    bool ink = (asciiFont[ch * 8 + r] & (0x80 >> c)) != 0;
                    same = ink == (screen.at(x + 8 * i + c, y + r) != 0);
                }
            if (same) found = static_cast<char>(ch);
        }
        text += found;
    }
    return text;
}

std::string hanziBytes(int glyph) {
    HanziCode code = codeOfGlyph(glyph);
    return std::string{static_cast<char>(code.lead), static_cast<char>(code.trail)};
}

std::vector<unsigned char> fontGlyph(int glyph) {
    FontFile font;
    // Starts as zeros, so a font that can't be opened yields a blank glyph, not an error.
    std::vector<unsigned char> g(glyphBytes);
    if (openFont(font, HZ_BIN_DIR "/CCLIB.16")) {
        readGlyph(font, static_cast<GlyphIndex>(glyph), g.data());
        closeFont(font);
    }
    return g;
}
