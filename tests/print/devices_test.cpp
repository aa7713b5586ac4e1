// The output devices below the batch programs: plain files, the console's
// code page 437, and a failure remembered once.
#include "platform/printing/devices.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "print_support.h"

namespace {

TEST(OutputDevices, APathIsCreatedOrEmptied) {
    ScratchFolder dir;
    const std::string path = dir.path("out");
    // The empty string skips writeFile, leaving creation to the device. In the other round the old
    // text is longer than "new", so a tail would remain if opening did not truncate.
    for (const std::string before : {"", "older and longer bytes"}) {
        if (!before.empty()) writeFile(path, before);
        OutputDevice device;
        ASSERT_TRUE(openOutputDevice(device, path.c_str()));
        writeOutputDevice(device, "new", 3);
        EXPECT_TRUE(closeOutputDevice(device));
        EXPECT_EQ(readFile(path), "new") << "before: " << before;
    }
}

TEST(OutputDevices, AUtf8ConsoleShowsCodePage437) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    OutputDevice device;
    device.fd = ends[1];
    device.console = true;
    device.consoleUtf8 = true;
    // Code page 437 has the dark shade block at 178, which is U+2593, or E2 96 93 in UTF-8. The
    // letter, space and line end pass unchanged, so 6 bytes become 10.
    const uint8_t bytes[] = {'A', 178, ' ', 178, '\r', '\n'};
    writeOutputDevice(device, bytes, sizeof bytes);
    EXPECT_TRUE(closeOutputDevice(device));
    ::close(ends[1]);  // the console is never closed by the device
    char shown[64] = {};
    // With the write end closed, this read returns even if nothing was written.
    ssize_t got = ::read(ends[0], shown, sizeof shown);
    ::close(ends[0]);
    EXPECT_EQ(std::string(shown, got > 0 ? static_cast<size_t>(got) : 0), "A\xe2\x96\x93 \xe2\x96\x93\r\n");
}

TEST(OutputDevices, AFailedWriteIsKeptUntilTheClose) {
    OutputDevice device;
    ASSERT_TRUE(openOutputDevice(device, "/dev/full"));
    writeOutputDevice(device, "abc", 3);
    writeOutputDevice(device, "def", 3);
    // Cleared so that the ENOSPC seen below must be set by the close itself, not left over from
    // the writes.
    errno = 0;
    EXPECT_FALSE(closeOutputDevice(device));
    EXPECT_EQ(errno, ENOSPC);
}

}  // namespace
