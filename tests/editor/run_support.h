// Running the built hzedit as a user would: in a folder of its own holding
// the font, headless, with an input script, its output and exit status
// caught, and its last screen read back from the dump.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

// A temporary working folder, removed at the end, with CCLIB.16 linked in
// unless asked not to; and apart from it, a folder for what the editor keeps
// outside the working folder: XDG_STATE_HOME (its recovery folder) and TMPDIR.
class WorkFolder : public ScratchFolder {
public:
    explicit WorkFolder(bool withFont = true);

    // The hzedit that run and start start: the built one unless a test
    // puts a copy elsewhere.
    std::string program = HZ_BIN_DIR "/hzedit";

    // Names in the folder other than the font and the given ones.
    std::vector<std::string> otherFiles(const std::vector<std::string>& known) const;

    // Runs hzedit with `args` (argv[1]...) in this folder, with only the
    // environment given (plus PATH, HOME, XDG_STATE_HOME and TMPDIR), under
    // HZ_DISPLAY=headless and HZ_KEYS=keys.txt holding `script` unless `env`
    // says otherwise ("<unset>" unsets).
    RunResult run(const std::vector<std::string>& args, const std::string& script,
                  std::vector<std::pair<std::string, std::string>> env = {}) const;
    // The same, started beside the test: its pid, its standard error going
    // to `errFile` in the keeping folder.
    pid_t start(const std::vector<std::string>& args, const std::string& script,
                std::vector<std::pair<std::string, std::string>> env = {}) const;
    RunOptions optionsFor(const std::string& script, std::vector<std::pair<std::string, std::string>> env) const;

    // The recovery folder ($XDG_STATE_HOME/hz/recovery) and the files in it, by path.
    std::string recoveryFolder() const { return keeping_.path("state/hz/recovery"); }
    std::vector<std::string> recoveryFiles() const;
    // The spare folder ($TMPDIR) and the keeping folder itself.
    std::string spareFolder() const { return keeping_.path("tmp"); }
    const ScratchFolder& keeping() const { return keeping_; }

private:
    ScratchFolder keeping_{"hzedit_keeping"};
};

// A screen dump (binary PPM) as colour numbers.
struct Screen {
    int width = 0, height = 0;
    std::vector<int> colours;  // -1 for an RGB that is no palette colour
    int at(int x, int y) const { return colours[static_cast<size_t>(y * width + x)]; }
    bool valid() const { return width > 0; }
};
Screen readDump(const fs::path& file);

// The one-byte characters standing at (x, y), read back by their 8 x 8
// shapes, up to `count` cells; a cell that is no printable character reads
// as '?'.
std::string textAt(const Screen& screen, int x, int y, int count);

// The two bytes of the GB2312 character with glyph number g.
std::string hanziBytes(int glyph);

// Glyph g of the build's font: 16 rows of 2 bytes.
std::vector<unsigned char> fontGlyph(int glyph);
