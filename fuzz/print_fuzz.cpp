// The batch driver with each output module (hzepson, hzpcl, hztext,
// hzescpos), run as
// its main runs it, on a command line, a text and a font that all come from
// the fuzzer's bytes.
//
// Input: a byte of settings (the module, HZ_PRINT_AS, HZ_ENCODING: b % 4,
// b / 4 % 4, b / 16 % 5), a byte
// giving the font's length in 8-byte steps, then the arguments, one a line,
// up to a NUL; then the font's bytes, then the text. The run happens in the
// private folder, which holds the text as "in" and the font as "CCLIB.16"
// (the default font's name, so a run without -f finds it there); no
// argument holds a "/", so every name a run opens lies there, or is a
// device: PRN is HZ_PRINTER's file in the folder, CON the standard output,
// which this program points at /dev/null.
//
// Properties: the exit status is 0, 1 or 2; 2 comes with the usage text on
// the console, 1 with a report on the error stream, 0 with none. A printer
// stream written whole (by a run that succeeded, or that printed characters
// GB2312 lacks blank) reads back without a fault, into sheets, and the
// graphics of hzepson and hzpcl never hold the byte 26 (Ctrl-Z), which those
// printers never receive (ESC/POS counts its raster bytes: any value goes).
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pages/printer_commands.h"
#include "pages/printer_pages.h"
#include "print/output_modules.h"

namespace {

constexpr size_t mostArguments = 16;
constexpr uint8_t ctrlZByte = 26;

struct Module {
    const OutputModule* module;
    const char* program;
    bool printerStream;  // writes printer graphics, which the pages reader reads
    bool ctrlZFree;      // its graphics never hold a 26
};
const Module modules[] = {
    {&epsonOutput, "hzepson", true, true},
    {&pclOutput, "hzpcl", true, true},
    {&textOutput, "hztext", false, false},
    {&escposOutput, "hzescpos", true, false},
};

const char* const printAsValues[] = {nullptr, "raw", "pdf", "paper"};
const char* const encodingValues[] = {nullptr, "GB2312", "UTF-8", "auto", "latin1"};

int originalFolder = -1;  // the current folder of the fuzzer, back after each run
int privateFolderFd = -1;

bool isName(const std::string& a, const char* b) { return ::strcasecmp(a.c_str(), b) == 0; }

// The output a command line names, as the driver reads its options: the
// last -o before the first argument that is no option, else the default.
std::string outputNamed(const std::vector<std::string>& args, const char* fallback) {
    std::string output = fallback;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i].empty() || args[i][0] != '-') break;
        if (args[i].size() >= 2 && args[i][1] == 'o') output = args[i].substr(2);
    }
    return output;
}

// What a run wrote to its printer stream: every command must read, and
// print sheets; where the printer takes no 26, none of its graphics holds one.
void checkPrinterStream(const std::string& stream, const Module& m) {
    CommandReader reader;
    bool ctrlZ = false;
    auto sink = [&](const PrinterCommand& c) {
        if (c.data && std::memchr(c.data, ctrlZByte, static_cast<size_t>(c.value))) ctrlZ = true;
        return true;
    };
    const std::string program = m.program;
    if (readCommands(reader, reinterpret_cast<const uint8_t*>(stream.data()), stream.size(), sink)) endCommands(reader);
    FUZZ_CHECK(!reader.fault.found, program + "'s stream reads back: byte " + std::to_string(reader.fault.offset) + ": " +
                                        reader.fault.what);
    if (m.ctrlZFree) FUZZ_CHECK(!ctrlZ, program + "'s graphics hold no byte 26");

    PageReader pages;
    startPages(pages, Paper{"letter", 612, 792});
    const bool read = readPages(pages, reinterpret_cast<const uint8_t*>(stream.data()), stream.size(),
                                [](const PrintedPage&) { return true; });
    FUZZ_CHECK(endPages(pages, [](const PrintedPage&) { return true; }) && read,
               program + "'s stream prints: " + describeFault(pages.fault));
    if (m.module == &escposOutput) FUZZ_CHECK(pages.pagesDone >= 1, "a receipt prints at least its end feed");
}

// A stream as the run's error or console output, kept in memory.
struct Captured {
    char* bytes = nullptr;
    size_t size = 0;
    FILE* file = nullptr;
    Captured() : file(open_memstream(&bytes, &size)) {}
    ~Captured() {
        if (file) std::fclose(file);
        std::free(bytes);
    }
    std::string text() {
        std::fflush(file);
        return std::string(bytes ? bytes : "", size);
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    privateFolder();
    originalFolder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    privateFolderFd = ::open(privateFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // hztext writes to the console by default: standard output goes nowhere.
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0 || ::dup2(nowhere, STDOUT_FILENO) < 0) fuzzFail("cannot send standard output to /dev/null");
    ::close(nowhere);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in{data, size};
    const uint8_t settings = in.byte();
    const Module& m = modules[settings % 4];
    const char* printAs = printAsValues[settings / 4 % 4];
    const char* encoding = encodingValues[settings / 16 % 5];
    const size_t fontLength = size_t{in.byte()} * 8;

    std::vector<std::string> args{m.program};
    std::string_view line, argumentPart = in.until(0);
    while (!argumentPart.empty() && args.size() < mostArguments) {
        const size_t end = argumentPart.find('\n');
        line = argumentPart.substr(0, end);
        argumentPart = end == std::string_view::npos ? std::string_view() : argumentPart.substr(end + 1);
        std::string arg(line);
        std::erase(arg, '/');  // every name stays in the private folder
        args.push_back(arg);
    }
    const std::string_view font(reinterpret_cast<const char*>(in.data), std::min(fontLength, in.size));
    in.data += font.size();
    in.size -= font.size();
    const std::string_view text = in.rest();

    const std::string& folder = privateFolder();
    emptyPrivateFolder();
    writeWholeFile(folder + "/in", text);
    writeWholeFile(folder + "/CCLIB.16", font);
    if (printAs) ::setenv("HZ_PRINT_AS", printAs, 1);
    else ::unsetenv("HZ_PRINT_AS");
    if (encoding) ::setenv("HZ_ENCODING", encoding, 1);
    else ::unsetenv("HZ_ENCODING");

    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Captured console, errors;
    if (::fchdir(privateFolderFd) != 0) fuzzFail("cannot enter the private folder");
    const int status = runPrinter(*m.module, static_cast<int>(args.size()), argv.data(), console.file, errors.file);
    if (::fchdir(originalFolder) != 0) fuzzFail("cannot leave the private folder");

    const std::string said = errors.text();
    if (std::getenv("HZ_FUZZ_TRACE")) std::fprintf(stderr, "%s: status %d, report: %s\n", m.program, status, said.c_str());
    FUZZ_CHECK(status == 0 || status == 1 || status == 2, "the exit status is 0, 1 or 2, not " + std::to_string(status));
    if (status == 2) FUZZ_CHECK(!console.text().empty(), "status 2 comes with the usage text");
    if (status == 1) FUZZ_CHECK(!said.empty(), "status 1 comes with a report");
    if (status == 0) FUZZ_CHECK(said.empty(), "a run that succeeded reports nothing, not: " + said);

    // Characters GB2312 lacks are printed blank and counted: the output is
    // complete all the same.
    const bool complete = status == 0 || (said.find(" characters outside GB2312 printed blank\n") != std::string::npos &&
                                          std::count(said.begin(), said.end(), '\n') == 1);
    if (complete && m.printerStream) {
        const std::string output = outputNamed(args, m.module->defaults.outputName);
        if (isName(output, "PRN") || isName(output, "LPT1")) checkPrinterStream(readWholeFile(folder + "/printer"), m);
        else if (!isName(output, "CON")) checkPrinterStream(readWholeFile(folder + "/" + output), m);
    }
    return 0;
}
