// The suite as a user installs it: a prefix install and the Debian package,
// each run from a folder that holds no font; --help and --version; the man
// pages as man renders them; the desktop entry and the icons; lintian's word
// on the package. Every check runs the real tool, never through a shell.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "font/font_file.h"
#include "platform/standard_options.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

const char* const programs[] = {"hzedit", "hzfont", "hzepson", "hzpcl", "hztext", "hzescpos", "hzpage"};
const char* const printers[] = {"hzepson", "hzpcl", "hztext", "hzescpos"};
const char* const manPages[] = {"hzedit", "hzfont", "hzepson", "hzpcl", "hztext", "hzescpos", "hzpage"};
const int iconSizes[] = {16, 32, 48, 64, 128, 256};

// A text with ASCII and the character whose glyph the runs below change.
const std::string sampleText = "Hi \xba\xba!\r\n\xb0\xa1 ok\r\n";
constexpr HanziCode changedCharacter = {0xBA, 0xBA};

// A tool of the system, by its name on the PATH; an empty path when it is not
// installed, which runProgram reports as not started.
std::string tool(const std::string& name) { return findOnPath(name); }

// The environment of a run: nothing of the user's home, printer or display.
RunOptions isolated(const std::string& folder, EnvironmentChanges extra = {}) {
    RunOptions options;
    options.folder = folder;
    options.exactEnvironment = true;
    options.environment = {{"PATH", "/usr/bin:/bin"},
                           {"HOME", folder},
                           {"XDG_STATE_HOME", folder + "/state"},
                           {"HZ_PRINTER", folder + "/printer.out"},
                           {"HZ_DISPLAY", "headless"}};
    options.environment.insert(options.environment.end(), extra.begin(), extra.end());
    return options;
}

// A tool or a program run with nothing of the user's: a fresh folder is its
// home and its working folder.
ProgramRun runApart(const std::vector<std::string>& args, EnvironmentChanges extra = {}, int timeoutMs = 60000) {
    ScratchFolder home;
    RunOptions options = isolated(home.dir(), extra);
    options.timeoutMs = timeoutMs;
    return runProgram(args, options);
}

// Turns every pixel of one glyph of the font at `path` around, so that a run
// that draws it shows which font it took.
void changeGlyph(const std::string& path) {
    std::string font = readFile(path);
    size_t at = static_cast<size_t>(glyphIndexOf(changedCharacter.lead, changedCharacter.trail)) * glyphBytes;
    ASSERT_LE(at + glyphBytes, font.size()) << path;
    for (size_t i = at; i < at + glyphBytes; ++i) font[i] = static_cast<char>(~font[i]);
    writeFile(path, font);
}

// Runs every program of an installation from a folder without a font, after
// changing a glyph of the installation's own font, and checks each one's
// work against the build's programs given that changed font explicitly: the
// installed programs must have found their own font, and no other.
void expectInstallationWorks(const std::string& bin, const std::string& installedFont, const std::string& label) {
    SCOPED_TRACE(label);
    ASSERT_TRUE(fs::exists(installedFont));
    changeGlyph(installedFont);
    ScratchFolder elsewhere, reference;
    fs::copy_file(installedFont, reference.path("CCLIB.16"));
    for (const ScratchFolder* f : {&elsewhere, &reference}) writeFile(f->path("in.txt"), sampleText);

    for (const char* p : printers) {
        ProgramRun installed = runProgram({bin + "/" + p, "-oout.bin", "in.txt"}, isolated(elsewhere.dir()));
        ProgramRun built = runProgram({HZ_BIN_DIR "/" + std::string(p), "-fCCLIB.16", "-oout.bin", "in.txt"},
                                      isolated(reference.dir()));
        EXPECT_EQ(installed.exitStatus, 0) << p << ": " << installed.err;
        EXPECT_EQ(built.exitStatus, 0) << p << ": " << built.err;
        EXPECT_FALSE(readFile(elsewhere.path("out.bin")).empty()) << p;
        EXPECT_EQ(readFile(elsewhere.path("out.bin")), readFile(reference.path("out.bin"))) << p;
    }

    // A print as PDF from a printer and from the editor ("Hpjet"): its pages
    // are drawn by the module installed with the programs.
    fs::create_directory(elsewhere.path("fake-bin"));
    writeFile(elsewhere.path("fake-bin/lp"), "#!/bin/sh\ncat > \"$HZ_TEST_LP_JOB\"\n");
    fs::permissions(elsewhere.path("fake-bin/lp"), fs::perms(0755));
    writeFile(elsewhere.path("print-keys.txt"), "click 330 28\nkey 27\n");
    const EnvironmentChanges asPdf = {{"HZ_PRINTER", std::nullopt},
                                      {"HZ_PRINT_AS", "pdf"},
                                      {"PATH", elsewhere.path("fake-bin") + ":/usr/bin:/bin"},
                                      {"HZ_KEYS", "print-keys.txt"}};
    const std::vector<std::string> pdfPrints[] = {
        {bin + "/hzpcl", "in.txt"}, {bin + "/hzescpos", "in.txt"}, {bin + "/hzedit", "in.txt"}};
    for (const std::vector<std::string>& print : pdfPrints) {
        const std::string job = elsewhere.path("job.pdf");
        fs::remove(job);
        EnvironmentChanges environment = asPdf;
        environment.emplace_back("HZ_TEST_LP_JOB", job);
        ProgramRun run = runProgram(print, isolated(elsewhere.dir(), environment));
        EXPECT_EQ(run.exitStatus, 0) << print[0] << " as PDF: " << run.err;
        const std::string pdf = readFile(job);
        EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u) << print[0] << " as PDF";
        EXPECT_TRUE(pdf.ends_with("%%EOF\n")) << print[0] << " as PDF";
    }

    // The editor, headless: the changed character typed, the text saved, the
    // last screen compared with the build's editor on the changed font.
    const std::string script = "text Hi \nkey 186 186\nkey 26\n";
    for (const ScratchFolder* f : {&elsewhere, &reference}) writeFile(f->path("keys.txt"), script);
    const EnvironmentChanges editorEnv = {{"HZ_KEYS", "keys.txt"}, {"HZ_SCREEN_DUMP", "screen.ppm"}};
    ProgramRun edited = runProgram({bin + "/hzedit", "new.txt"}, isolated(elsewhere.dir(), editorEnv));
    ProgramRun builtEdit = runProgram({HZ_BIN_DIR "/hzedit", "new.txt"}, isolated(reference.dir(), editorEnv));
    EXPECT_EQ(edited.exitStatus, 0) << edited.out << edited.err;
    EXPECT_EQ(builtEdit.exitStatus, 0) << builtEdit.out << builtEdit.err;
    EXPECT_EQ(readFile(elsewhere.path("new.txt")), "Hi \xba\xba");
    EXPECT_FALSE(readFile(elsewhere.path("screen.ppm")).empty());
    EXPECT_TRUE(readFile(elsewhere.path("screen.ppm")) == readFile(reference.path("screen.ppm")))
        << "the installed editor's screen differs from the build's on the installed font";

    // The glyph editor edits only the file it is given.
    fs::copy_file(installedFont, elsewhere.path("edit.16"));
    RunOptions fontOptions = isolated(elsewhere.dir());
    fontOptions.input = "0\n";
    ProgramRun fontRun = runProgram({bin + "/hzfont", "edit.16"}, fontOptions);
    EXPECT_EQ(fontRun.exitStatus, 0) << fontRun.err;
    EXPECT_NE(fontRun.out.find("There are 7426 characters in the character file"), std::string::npos) << fontRun.out;
}

// Everything an installation holds, below its prefix; its library folder is
// `libraryFolder` there.
std::vector<std::string> installedFiles(const std::string& libraryFolder) {
    std::vector<std::string> files = {"share/hz/CCLIB.16", "share/applications/hzedit.desktop",
                                      "share/doc/hz/copyright", "share/doc/hz/changelog.gz",
                                      libraryFolder + "/hz/" HZ_PDF_PRINT_MODULE};
    for (const char* p : programs) {
        files.push_back(std::string("bin/") + p);
        files.push_back(std::string("share/man/man1/") + p + ".1.gz");
    }
    for (int size : iconSizes)
        files.push_back("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/hzedit.png");
    return files;
}

TEST(Installation, APrefixInstallRunsFromAnywhere) {
    ScratchFolder prefix;
    ProgramRun install = runApart({HZ_CMAKE, "--install", HZ_BUILD_DIR, "--prefix", prefix.dir()});
    ASSERT_EQ(install.exitStatus, 0) << install.out << install.err;
    for (const std::string& file : installedFiles(HZ_LIBDIR)) EXPECT_TRUE(fs::exists(prefix.path(file))) << file;
    expectInstallationWorks(prefix.path("bin"), prefix.path("share/hz/CCLIB.16"), "cmake --install --prefix");
}

TEST(StandardOptions, HelpAndVersionOnlyWhenGivenAlone) {
    for (const char* p : programs) {
        const std::string program = HZ_BIN_DIR "/" + std::string(p);
        ProgramRun version = runApart({program, "--version"});
        EXPECT_EQ(version.exitStatus, 0) << p;
        EXPECT_EQ(version.out, std::string(p) + " (hz) " HZ_VERSION "\n") << p;
        EXPECT_EQ(version.err, "") << p;

        ProgramRun help = runApart({program, "--help"});
        EXPECT_EQ(help.exitStatus, 0) << p;
        EXPECT_EQ(help.out.rfind("Usage: " + std::string(p) + " ", 0), 0u) << p << ": " << help.out;
        EXPECT_EQ(help.err, "") << p;
        // One layout for all: the usage and what it does, the options with
        // --help and --version last, the environment, the man page.
        EXPECT_NE(help.out.find("\n\n  -"), std::string::npos) << p << ": " << help.out;
        EXPECT_NE(help.out.find("show this text and end\n  --version  "), std::string::npos) << p << ": " << help.out;
        EXPECT_NE(help.out.find("\n\nEnvironment:\n  "), std::string::npos) << p << ": " << help.out;
        EXPECT_EQ(help.out.substr(help.out.find("\nSee ")), "\nSee " + std::string(p) + "(1).\n") << p;
        // Every variable that the man page documents has its line.
        std::string page = readFile(HZ_PACKAGING_BUILD_DIR "/man/" + std::string(p) + ".1");
        std::string environment = page.substr(page.find(".SH ENVIRONMENT"));
        environment = environment.substr(0, environment.find(".SH FILES"));
        for (size_t at = environment.find(".B HZ_"); at != std::string::npos; at = environment.find(".B HZ_", at + 1)) {
            std::string variable = environment.substr(at + 3, environment.find('\n', at) - at - 3);
            EXPECT_NE(help.out.find("\n  " + variable + " "), std::string::npos) << p << ": " << variable;
        }
    }

    // Beside anything else the two words mean what they always meant.
    const struct {
        const char* name;
        std::vector<std::string> args;  // after the program
        int status;
        const char* outStart;    // what standard output begins with
        const char* err;         // all of standard error
        const char* file;        // a file the run must have written, "" for none
        const char* fileBytes;
    } cases[] = {
        {"hzedit", {"--help", "x"}, 0, "", "", "--help", "A"},
        {"hzedit", {"--version", "--help"}, 0, "", "", "--version", "A"},
        {"hzfont", {"--help", "x"}, 2, "Change or add Chinese characers in font file",
         "hzfont: --help: No such file or directory\n", "", ""},
        {"hzpcl", {"-c80", "--help"}, 1, "", "no input file: No such file or directory\n", "", ""},
        {"hzepson", {"-c80", "--version"}, 1, "", "no input file: No such file or directory\n", "", ""},
        {"hztext", {"--help", "-oart.txt", "in.txt"}, 0, "", "", "art.txt", "\r\n"},
    };
    for (const auto& c : cases) {
        ScratchFolder dir;
        writeFile(dir.path("in.txt"), sampleText);
        writeFile(dir.path("keys.txt"), "text A\nkey 26\n");
        fs::copy_file(HZ_BIN_DIR "/CCLIB.16", dir.path("CCLIB.16"));
        std::vector<std::string> args = {HZ_BIN_DIR "/" + std::string(c.name)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProgramRun run = runProgram(args, isolated(dir.dir(), {{"HZ_KEYS", "keys.txt"}}));
        std::string label = std::string(c.name) + " " + c.args[0] + " " + c.args[1];
        EXPECT_EQ(run.exitStatus, c.status) << label << ": " << run.err;
        EXPECT_EQ(run.out.rfind(c.outStart, 0), 0u) << label << ": " << run.out;
        EXPECT_EQ(run.err, c.err) << label;
        if (*c.file) {
            EXPECT_EQ(readFile(dir.path(c.file)).rfind(c.fileBytes, 0), 0u) << label;
        }
    }

    // An answer that cannot be written is a failure, and says so.
    FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    char* argv[] = {const_cast<char*>("hzpcl"), const_cast<char*>("--version"), nullptr};
    FILE* errors = std::tmpfile();
    EXPECT_EQ(answerStandardOption({"hzpcl", "Usage: hzpcl\n"}, 2, argv, full, errors), 1);
    std::fclose(full);
    std::rewind(errors);
    char line[200] = {};
    EXPECT_NE(std::fgets(line, sizeof line, errors), nullptr);
    EXPECT_STREQ(line, "hzpcl: --version: No space left on device\n");
    std::fclose(errors);
}

TEST(ManPages, RenderWithoutAWarningAndHoldEverySection) {
    const char* const sections[] = {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT",
                                    "FILES", "EXIT STATUS", "EXAMPLES", "SEE ALSO"};
    for (const char* page : manPages) {
        const std::string file = HZ_PACKAGING_BUILD_DIR "/man/" + std::string(page) + ".1";
        // As lintian checks a page: every warning of groff, output to troff's
        // intermediate form.
        ProgramRun man = runApart({tool("man"), "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", file + ".gz"},
                                  {{"LC_ALL", "C.UTF-8"}});
        EXPECT_EQ(man.exitStatus, 0) << page << ": " << man.err;
        EXPECT_EQ(man.err, "") << page;
        EXPECT_FALSE(man.out.empty()) << page;

        std::string source = readFile(file);
        size_t at = 0;
        for (const char* section : sections) {
            size_t found = source.find(".SH " + std::string(section) + "\n", at);
            EXPECT_NE(found, std::string::npos) << page << ": " << section << " missing or out of order";
            if (found != std::string::npos) at = found;
        }
        EXPECT_EQ(source.find('@'), std::string::npos) << page << ": a placeholder was left unfilled";
    }
}

TEST(Desktop, TheEntryValidatesAndTheIconsAreTheGlyphCrisp) {
    const std::string entry = HZ_SOURCE_DIR "/packaging/hzedit.desktop";
    ProgramRun validate = runApart({tool("desktop-file-validate"), entry});
    EXPECT_EQ(validate.exitStatus, 0) << validate.out << validate.err;
    EXPECT_EQ(validate.out + validate.err, "");
    const std::string text = readFile(entry);
    for (const char* line : {"\nName=", "\nName[zh_CN]=", "\nGenericName=", "\nExec=hzedit %f\n",
                             "\nMimeType=text/plain;\n", "\nCategories=", "\nIcon=hzedit\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    // Each icon is the font's glyph, each font pixel a square of one colour:
    // two colours in all, and sampling one pixel a square gives the glyph.
    FontFile font;
    ASSERT_TRUE(openFont(font, HZ_BIN_DIR "/CCLIB.16"));
    uint8_t glyph[glyphBytes];
    readGlyph(font, glyphIndexOf(0xBA, 0xBA), glyph);
    closeFont(font);
    std::string expected;
    for (int y = 0; y < glyphRows; ++y)
        for (int x = 0; x < 16; ++x) expected += (glyph[2 * y + x / 8] & (0x80 >> (x % 8))) ? '#' : '.';

    for (int size : iconSizes) {
        const std::string side = std::to_string(size);
        const std::string icon = HZ_PACKAGING_BUILD_DIR "/icons/" + side + "x" + side + "/apps/hzedit.png";
        ProgramRun identify = runApart({tool("identify"), "-format", "%m %w %h %k", icon});
        EXPECT_EQ(identify.exitStatus, 0) << size << ": " << identify.err;
        EXPECT_EQ(identify.out, "PNG " + side + " " + side + " 2") << size;

        // Green of each sampled pixel: the red seal has little, the strokes all.
        ProgramRun sample = runApart({tool("convert"), icon, "-sample", "16x16", "-depth", "8", "rgb:-"});
        ASSERT_EQ(sample.out.size(), 16u * 16u * 3u) << size << ": " << sample.err;
        std::string seen;
        for (size_t i = 0; i < 256; ++i) seen += static_cast<uint8_t>(sample.out[3 * i + 1]) > 0x80 ? '#' : '.';
        EXPECT_EQ(seen, expected) << size;
    }
}

// The package `make package` builds, from this build's own run of it.
std::string packagePath() {
    for (const auto& entry : fs::directory_iterator(HZ_PACKAGE_BUILD_DIR)) {
        std::string name = entry.path().filename();
        if (name.rfind("hz_" HZ_VERSION "_", 0) == 0 && entry.path().extension() == ".deb") return entry.path();
    }
    return {};
}

// The library folder the package's own build installs into (Debian's
// multiarch folder for /usr).
std::string packageLibraryFolder() {
    std::istringstream cache(readFile(HZ_PACKAGE_BUILD_DIR "/CMakeCache.txt"));
    const std::string key = "CMAKE_INSTALL_LIBDIR:PATH=";
    for (std::string line; std::getline(cache, line);)
        if (line.rfind(key, 0) == 0) return line.substr(key.size());
    return {};
}

TEST(DebianPackage, LintianFindsNoError) {
    std::string lintian = tool("lintian");
    if (lintian.empty()) GTEST_SKIP() << "lintian is not installed (sh tools/install-deps installs it)";
    std::string deb = packagePath();
    ASSERT_FALSE(deb.empty()) << "no package in " HZ_PACKAGE_BUILD_DIR;
    ProgramRun run = runApart({lintian, "--display-info", deb}, {}, 300000);
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
}

TEST(DebianPackage, UnpackedItRunsFromAnywhere) {
    std::string deb = packagePath();
    ASSERT_FALSE(deb.empty()) << "no package in " HZ_PACKAGE_BUILD_DIR;
    ProgramRun depends = runApart({tool("dpkg-deb"), "--field", deb, "Depends"});
    EXPECT_EQ(depends.exitStatus, 0) << depends.err;
    EXPECT_NE(depends.out.find("libsdl2"), std::string::npos) << depends.out;
    EXPECT_EQ(depends.out.find("unifont"), std::string::npos) << depends.out;

    ScratchFolder root;
    ProgramRun unpack = runApart({tool("dpkg-deb"), "-x", deb, root.dir()});
    ASSERT_EQ(unpack.exitStatus, 0) << unpack.err;
    const std::string libraryFolder = packageLibraryFolder();
    ASSERT_FALSE(libraryFolder.empty()) << "no CMAKE_INSTALL_LIBDIR in the package's build";
    for (const std::string& file : installedFiles(libraryFolder)) EXPECT_TRUE(fs::exists(root.path("usr/" + file))) << file;
    expectInstallationWorks(root.path("usr/bin"), root.path("usr/share/hz/CCLIB.16"), "dpkg-deb -x");
}

}  // namespace
