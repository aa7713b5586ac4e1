// No program of the suite writes over its own input: the editor's printer
// and screen dump, hzpage's PDF and PNG pages, the batch printers' output,
// each against the files the program reads, whatever name leads there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_support.h"

namespace {

// The test sets up every input in a new folder, runs one program whose output name leads to one of
// them, then checks status, message and the inputs' bytes.
TEST(OutputsOverInputs, EveryProgramRefusesAnOutputThatIsOneOfItsInputs) {
    struct Case {
        const char* name;
        // The first element is a bare program name; the loop puts the build folder in front of it
        // before the run.
        std::vector<std::string> args;  // a program of the build and its arguments, run in the folder
        std::vector<std::pair<std::string, std::string>> env;
        std::string err;
    };
    const std::string bin = HZ_BIN_DIR "/";
    // The expected message repeats the output name as it was given, so ./CCLIB.16 keeps its ./ and
    // link.txt is not resolved to t.txt; hzpcl says PRN in place of the HZ_PRINTER path.
    const Case cases[] = {
        {"hzedit, HZ_PRINTER the text", {"hzedit", "t.txt"}, {{"HZ_PRINTER", "t.txt"}},
         "hzedit: t.txt: Output would overwrite an input\n"},
        {"hzedit, HZ_PRINTER the font", {"hzedit", "t.txt"}, {{"HZ_PRINTER", "CCLIB.16"}},
         "hzedit: CCLIB.16: Output would overwrite an input\n"},
        {"hzedit, HZ_SCREEN_DUMP the text through a link", {"hzedit", "t.txt"}, {{"HZ_SCREEN_DUMP", "link.txt"}},
         "hzedit: link.txt: Output would overwrite an input\n"},
        {"hzedit, HZ_SCREEN_DUMP the font", {"hzedit", "t.txt"}, {{"HZ_SCREEN_DUMP", "./CCLIB.16"}},
         "hzedit: ./CCLIB.16: Output would overwrite an input\n"},
        {"hzpage, a PNG page the stream", {"hzpage", "-o", "out.png", "out-1.png"}, {},
         "out-1.png: Output would overwrite an input\n"},
        {"hzpage, the PDF the stream", {"hzpage", "-o", "s.pcl", "s.pcl"}, {}, "s.pcl: Output would overwrite an input\n"},
        {"hzpcl, the printer the font", {"hzpcl", "-fCCLIB.16", "t.txt"}, {{"HZ_PRINTER", "CCLIB.16"}},
         "PRN: Output would overwrite an input\n"},
    };
    for (const Case& c : cases) {
        WorkFolder work;
        work.write("t.txt", "abc\r\n");
        fs::create_symlink("t.txt", work.path("link.txt"));
        RunOptions inFolder;
        inFolder.folder = work.dir();
        // A real hzpcl run makes s.pcl, so the hzpage cases get a stream that could be turned into
        // pages and the refusal cannot come from a bad input.
        ProgramRun made = runProgram({bin + "hzpcl", "-fCCLIB.16", "-os.pcl", "t.txt"}, inFolder);
        ASSERT_EQ(made.exitStatus, 0) << made.err;
        // With -o out.png the first page goes to out-1.png, so the stream is put under that very
        // name to make page and input collide.
        fs::copy_file(work.path("s.pcl"), work.path("out-1.png"));
        const std::string stream = work.read("s.pcl"), font = work.read("CCLIB.16");
        RunOptions options = work.optionsFor("text X\nkey 27\n", c.env);
        std::vector<std::string> args = c.args;
        args[0] = bin + args[0];
        ProgramRun r = runProgram(args, options);
        EXPECT_EQ(r.exitStatus, 1) << c.name << ": " << r.err;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(work.read("t.txt"), "abc\r\n") << c.name;
        // Comparing inside EXPECT_TRUE keeps a failure from printing the whole binary font.
        EXPECT_TRUE(work.read("CCLIB.16") == font) << c.name;
        EXPECT_TRUE(work.read("s.pcl") == stream && work.read("out-1.png") == stream) << c.name;
        EXPECT_TRUE(work.recoveryFiles().empty()) << c.name << ": refused before any text was typed";
        EXPECT_TRUE(work.otherFiles({"t.txt", "link.txt", "s.pcl", "out-1.png"}).empty()) << c.name;
    }
}

}  // namespace
