// What comes from outside stays bounded and every failure is said: an
// endless or binary input script, a printer FIFO that nobody reads or whose
// reader goes away, a closed standard output, settings with hostile values.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "run_support.h"

namespace {

// Whether a message holds nothing a terminal would act on.
bool plainText(const std::string& s) {
    for (unsigned char c : s)
        if ((c < 0x20 && c != '\n') || c >= 0x7F) return false;
    return true;
}

TEST(BoundedInputs, WhatComesFromOutsideEndsWithAPlainMessage) {
    const std::string bin = HZ_BIN_DIR "/";
    const std::string hostile = "\x1b[2J\x1b]0;owned\x07\nline two" + std::string(100000, 'A');
    struct Case {
        const char* name;
        std::vector<std::string> args;  // run in the folder
        std::vector<std::pair<std::string, std::string>> env;
        std::string shell;              // else a shell line that runs it ("$0" the program)
        int status;
        std::string err;                // standard error, whole
    };
    const Case cases[] = {
        {"an endless input script", {"hzedit", "t.txt"}, {{"HZ_KEYS", "/dev/zero"}}, "", 1,
         "hzedit: input script /dev/zero, line 1 is too long\n"},
        {"a binary input script", {"hzedit", "t.txt"}, {{"HZ_KEYS", "binary"}}, "", 1,
         "hzedit: input script binary, line 1: unknown event '\\x01\\x02\\x1B[31m\\x00\\xFF'\n"},
        {"a hostile HZ_DISPLAY", {"hzedit", "t.txt"}, {{"HZ_DISPLAY", hostile}}, "", 1,
         "hzedit: cannot open a display: unknown HZ_DISPLAY value "
         "'\\x1B[2J\\x1B]0;owned\\x07\\x0Aline twoAAAAAAAAAAAAAAAAA...' (window or headless)\n"},
        {"a hostile HZ_PRINT_AS", {"hzpcl", "-fCCLIB.16", "t.txt"}, {{"HZ_PRINT_AS", hostile}}, "", 1,
         "HZ_PRINT_AS: unknown value '\\x1B[2J\\x1B]0;owned\\x07\\x0Aline twoAAAAAAAAAAAAAAAAA...' (raw or pdf)\n"},
        {"a printer FIFO that nobody reads", {"hzepson", "-fCCLIB.16", "t.txt"}, {{"HZ_PRINTER", "fifo"}}, "", 1,
         "PRN: No such device or address\n"},
        {"standard output closed", {"hztext", "-fCCLIB.16", "t.txt"}, {}, "exec \"$0\" \"$@\" >&-", 1,
         "CON: Bad file descriptor\n"},
    };
    for (const Case& c : cases) {
        WorkFolder work;
        work.write("t.txt", "abc\r\n");
        work.write("binary", std::string("\x01\x02\x1b[31m\x00\xff\n", 9));
        ASSERT_EQ(::mkfifo(work.path("fifo").c_str(), 0600), 0);
        std::vector<std::string> args = c.args;
        args[0] = bin + args[0];
        if (!c.shell.empty()) args.insert(args.begin(), {"/bin/sh", "-c", c.shell});
        ProgramRun r = runProgram(args, work.optionsFor("key 27\n", c.env));
        EXPECT_TRUE(r.finished) << c.name;
        EXPECT_EQ(r.exitStatus, c.status) << c.name << ": " << r.err;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_TRUE(plainText(r.err)) << c.name;
        EXPECT_EQ(work.read("t.txt"), "abc\r\n") << c.name;
    }
}

// A printer FIFO whose reader goes away in the middle of a print: the
// program is not killed by SIGPIPE; it says so and fails.
TEST(BoundedInputs, APrinterWhoseReaderGoesAwayIsABrokenPipe) {
    WorkFolder work;
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + "\r\n";
    work.write("t.txt", text);
    ASSERT_EQ(::mkfifo(work.path("fifo").c_str(), 0600), 0);
    int reader = ::open(work.path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // the only reader
    ASSERT_GE(reader, 0);
    RunOptions options = work.optionsFor("", {{"HZ_PRINTER", "fifo"}});
    pid_t pid = startProgram({HZ_BIN_DIR "/hzpcl", "-fCCLIB.16", "t.txt"}, options, "/dev/null",
                             work.keeping().path("err.txt"));
    ASSERT_GT(pid, 0);
    pollfd arrived{reader, POLLIN, 0};
    ASSERT_EQ(::poll(&arrived, 1, 60000), 1) << "nothing came through the FIFO";
    ::close(reader);
    EXPECT_EQ(waitForProgramEnd(pid, 60000), 1);
    EXPECT_EQ(work.keeping().read("err.txt"), "PRN: Broken pipe\n");
}

// A piped text is looked ahead into a spool before the output is opened: a
// spool that cannot be made leaves the previous output as it was.
TEST(BoundedInputs, APipedTextThatCannotBeSpooledLeavesThePreviousOutput) {
    WorkFolder work;
    work.write("out.prn", "the previous print\n");
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + " \xC3\xA9\n";  // past what memory holds
    RunOptions options = work.optionsFor("", {{"TMPDIR", work.path("missing")}});
    options.input = text;
    ProgramRun r = runProgram({HZ_BIN_DIR "/hzpcl", "-fCCLIB.16", "-oout.prn", "/dev/stdin"}, options);
    EXPECT_EQ(r.exitStatus, 1) << r.err;
    EXPECT_EQ(r.err, work.path("missing") + ": No such file or directory\n");
    EXPECT_EQ(work.read("out.prn"), "the previous print\n");
}

}  // namespace
