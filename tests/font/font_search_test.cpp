// Where the programs find CCLIB.16 when they are not told (-f): the current
// folder, then beside the program, then ../share/hz from there; and what a
// printer and the editor say when no folder has it. The programs are copies
// in a folder of the test's own, so the build's font beside the real ones is
// not in the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// The build's font with glyph 0 (A1A1) made its own: which of them a print
// took shows in the printed rows.
std::string fontMarked(char mark) {
    std::string font = readFile(HZ_BIN_DIR "/CCLIB.16");
    for (int i = 0; i < 32; ++i) font[static_cast<size_t>(i)] = mark;
    return font;
}

class FontSearch : public ::testing::Test {
protected:
    ScratchFolder root{"hz_font_search"};
    std::string work = root.path("work"), bin = root.path("bin"), data = root.path("share/hz");

    void SetUp() override {
        for (const std::string& folder : {work, bin, data}) fs::create_directories(folder);
        for (const char* program : {"hzpcl", "hzedit"})
            fs::copy_file(std::string(HZ_BIN_DIR "/") + program, bin + "/" + program);
        writeFile(work + "/in.txt", "\xa1\xa1\r\n");
        writeFile(root.path("keys.txt"), "key 27\n");
    }

    ProgramRun start(const std::vector<std::string>& argv) {
        RunOptions options;
        options.folder = work;
        options.exactEnvironment = true;
        options.environment = {{"PATH", "/usr/bin:/bin"}, {"HZ_DISPLAY", "headless"},
                               {"HZ_KEYS", root.path("keys.txt")}, {"XDG_STATE_HOME", root.path("state")},
                               {"ASAN_OPTIONS", "detect_leaks=0"}};
        return runProgram(argv, options);
    }
    // hzpcl's page of in.txt, without -f or with it.
    ProgramRun print(const std::string& font = "") {
        std::vector<std::string> argv = {bin + "/hzpcl", "-o" + root.path("out.pcl")};
        if (!font.empty()) argv.push_back("-f" + font);
        argv.push_back("in.txt");
        return start(argv);
    }
};

TEST_F(FontSearch, TheFirstFolderThatHoldsTheFontServesAndNoneIsSaid) {
    const struct {
        const char* name;
        std::vector<std::string> placed;  // folders given a marked font, the first marked 'A', then 'B', ...
        std::string expected;             // the folder whose font prints; empty: none
    } cases[] = {
        {"the current folder first", {"work", "bin", "share/hz"}, "work"},
        {"beside the program next", {"bin", "share/hz"}, "bin"},
        {"then the installation's data folder", {"share/hz"}, "share/hz"},
        {"in none of them", {}, ""},
    };
    for (const auto& c : cases) {
        for (const char* folder : {"work", "bin", "share/hz"}) fs::remove(root.path(folder) + "/CCLIB.16");
        char mark = 'A';
        for (const std::string& folder : c.placed) writeFile(root.path(folder) + "/CCLIB.16", fontMarked(mark++));

        ProgramRun printed = print();
        ProgramRun edited = start({bin + "/hzedit", "in.txt"});
        if (!c.expected.empty()) {
            EXPECT_EQ(printed.exitStatus, 0) << c.name << ": " << printed.err;
            const std::string output = readFile(root.path("out.pcl"));
            ASSERT_EQ(print(root.path(c.expected) + "/CCLIB.16").exitStatus, 0) << c.name;
            EXPECT_EQ(output, readFile(root.path("out.pcl"))) << c.name << ": the font of " << c.expected;
            EXPECT_EQ(edited.exitStatus, 0) << c.name << ": " << edited.out << edited.err;
            continue;
        }
        // The folders, in the order they were looked in; then the one the
        // suite was built for, which this test cannot fill.
        const std::string folders = "CCLIB.16 was looked for in ., " + bin + ", " + data + ", ";
        EXPECT_EQ(printed.exitStatus, 1) << c.name;
        EXPECT_EQ(printed.err.rfind("CCLIB.16: No such file or directory\n" + folders, 0), 0u) << c.name << printed.err;
        EXPECT_EQ(printed.err.substr(printed.err.size() - 28), "; name the font with -fFILE\n") << printed.err;
        EXPECT_EQ(std::count(printed.err.begin(), printed.err.end(), '\n'), 2) << printed.err;
        EXPECT_EQ(edited.exitStatus, 1) << c.name;
        EXPECT_EQ(edited.out.rfind("CCLIB.16 missing\r\n" + folders, 0), 0u) << c.name << edited.out;
        EXPECT_EQ(edited.out.substr(edited.out.size() - 2), "\r\n") << edited.out;
        EXPECT_EQ(std::count(edited.out.begin(), edited.out.end(), '\n'), 2) << edited.out;
    }
}

// -f names the font exactly: nothing is looked for, and only the file is named.
TEST_F(FontSearch, AFontGivenWithFIsTheOneFileNamed) {
    writeFile(bin + "/CCLIB.16", fontMarked('A'));
    ProgramRun r = print("CCLIB.16");
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "CCLIB.16: No such file or directory\n");
}

}  // namespace
