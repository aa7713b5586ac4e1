#include "print/print_driver.h"

#include "font/unicode_font.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/same_file.h"

namespace {

PrintRun run;

// atoi as glibc has it (strtol in base 10, saturating at the long's limits,
// then the low bits kept), cut to the 16 bits the settings hold: "x" is 0,
// "99999999999999999999" is -1.
int16_t settingNumber(const char* text) {
    long value = std::strtol(text, nullptr, 10);
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(value)));
}

void report(FILE* errors, const char* what, int err) {
    std::fprintf(errors, "%s: %s\n", what, std::strerror(err));
    std::fflush(errors);
}

// A device's own report when it has one (a setting, a print as PDF that
// failed), else the usual one with the device's name.
void reportDevice(FILE* errors, const OutputDevice& device, const char* name, int err) {
    if (device.report.empty()) return report(errors, name, err);
    std::fprintf(errors, "%s\n", device.report.c_str());
    std::fflush(errors);
}

void writeUsage(FILE* console, const char* program, const PrintSettings& defaults, const ModuleOptions* own) {
    std::fprintf(console, "\nUsage: %s [-option] file\n\n", program);
    std::fprintf(console, "-oname\t: output file (default=%s)\n", defaults.outputName);
    std::fprintf(console, "-fname\t: font file (%s)\n", defaults.fontName);
    std::fprintf(console, "-c#\t: columns per line (%d)\n", defaults.maxcol);
    std::fprintf(console, "-l#\t: lines per page (%d)\n", defaults.maxrow);
    if (own != nullptr) std::fputs(own->usageLines, console);
    std::fflush(console);
}

// Options come first, each one argument: a "-", a lower-case letter, and its
// value in the same argument. Anything else that starts with "-" is ignored.
// The first other argument is the input's name, and ends the options.
// A module's own letters go to the module. Returns the input's name,
// nullptr when there is none.
const char* readOptions(int argc, char* argv[], const ModuleOptions* own, PrintSettings& settings, bool& fontGiven,
                        bool& maxcolGiven) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-') return arg;
        const char* value = arg + 2;
        switch (arg[1]) {
        case 'o': settings.outputName = value; break;
        case 'f': settings.fontName = value; fontGiven = true; break;
        case 'c':
            settings.maxcol = settingNumber(value);
            maxcolGiven = true;
            break;
        case 'l': settings.maxrow = settingNumber(value); break;
        default:
            if (own != nullptr && arg[1] != '\0') own->take(arg[1], settingNumber(value));
            break;
        }
    }
    return nullptr;
}

// A fault of the input, named as the input or the place it arose.
void reportInputFault(FILE* errors, const InputFault& fault, const char* inputName) {
    const char* name = fault.where.empty() ? inputName : fault.where.c_str();
    std::fprintf(errors, "%s: %s\n", name, fault.reason.empty() ? std::strerror(fault.error) : fault.reason.c_str());
    std::fflush(errors);
}

bool openRunFont(PrintRun& printRun, const char* name, bool given, int& err) {
    // Without -f the font may be the installed copy; with -f it is exactly
    // the file named. Reports name it as the user did either way.
    std::string path = given ? std::string(name) : locateFont(name);
    if (!openFont(printRun.font, path.c_str()) || !copyFont(printRun.font, printRun.glyphs)) {
        err = errno;
        closeFont(printRun.font);
        return false;
    }
    return true;
}

// The input's own name, without its folder: what a print job is called.
std::string fileNameOf(const char* path) {
    std::string name = path;
    size_t slash = name.find_last_of('/');
    return slash == std::string::npos || slash + 1 == name.size() ? name : name.substr(slash + 1);
}


// Whether writing `outputName` would write into the input or the font,
// whatever names lead there: opening it would empty the very file being read.
bool outputIsAnInput(const PrintRun& printRun, const char* outputName) {
    struct stat output {};
    return outputDeviceFile(outputName, output) && outputIsAnInput(output, {printRun.input.fd, printRun.font.fd});
}

// The run's input and fonts, closed however the run ends; close() closes
// them at once, as a finished run does before its output.
struct OpenRunFiles {
    PrintRun& printRun;
    ~OpenRunFiles() { close(); }
    void close() {
        closeTextInput(printRun.input);
        closeFont(printRun.font);
        closeFont(printRun.unicodeFont);
    }
};

void putString(PrintOutput& out, std::string_view text) {
    // Prologues and epilogues are a few bytes; the buffer always has room
    // for them after a drain.
    endOutput(out, putText(outputSpace(out, text.size()), text));
}

}  // namespace

GlyphIndex unicodeGlyph(PrintRun& printRun, uint32_t character) {
    // One glyph's copy, for the module to put in its form: static, so that
    // only its first page is ever touched.
    static FontCopy one;
    UnicodeGlyphs& cache = printRun.unicodeGlyphs;
    const int k = static_cast<int>(character % UnicodeGlyphs::size);
    const auto slot = static_cast<GlyphIndex>(UnicodeGlyphs::firstSlot + k);
    if (cache.held[k] != character + 1) {
        cache.own[k] = readUnicodeGlyph(printRun.unicodeFont, character, one.bytes);
        one.size = glyphBytes;
        printRun.prepareGlyphs(one);
        std::memcpy(printRun.glyphs.bytes + static_cast<size_t>(slot) * glyphBytes, one.bytes, glyphBytes);
        cache.held[k] = character + 1;
    }
    if (!cache.own[k]) ++printRun.boxed;
    return slot;
}

void drainOutput(PrintOutput& out) {
    writeOutputDevice(out.device, out.bytes, out.used);
    out.used = 0;
}

int runPrinter(const OutputModule& module, int argc, char* argv[], FILE* console, FILE* errors) {
    if (argc < 2) {
        writeUsage(console, argc > 0 && argv[0] != nullptr ? argv[0] : "", module.defaults, module.ownOptions);
        return exitUsage;
    }

    run.settings = module.defaults;
    run.pageLine = 0;
    run.output.used = 0;
    run.artInUtf8 = false;
    run.boxed = 0;
    std::memset(run.unicodeGlyphs.held, 0, sizeof run.unicodeGlyphs.held);
    bool fontGiven = false, maxcolGiven = false;
    if (module.ownOptions != nullptr) module.ownOptions->reset();
    const char* inputName = readOptions(argc, argv, module.ownOptions, run.settings, fontGiven, maxcolGiven);
    int16_t maxcolLimit = module.maxcolLimit;
    bool ownOptionsValid = true;
    if (module.ownOptions != nullptr) {
        int16_t maxcolDefault = run.settings.maxcol;
        ownOptionsValid = module.ownOptions->settle(maxcolDefault, maxcolLimit);
        if (!maxcolGiven) run.settings.maxcol = maxcolDefault;
    }

    const PrintSettings& settings = run.settings;
    if (!ownOptionsValid || settings.maxcol == 0 || settings.maxrow == 0 || settings.maxcol > maxcolLimit) {
        report(errors, "maxcol/maxrow", EINVAL);
        return exitFailure;
    }
    EncodingMode encoding = EncodingMode::automatic;
    std::string encodingError;
    if (!parseEncodingMode(std::getenv(encodingVariable), encoding, &encodingError)) {
        std::fprintf(errors, "%s\n", encodingError.c_str());
        std::fflush(errors);
        return exitFailure;
    }
    if (inputName == nullptr) {
        report(errors, "no input file", ENOENT);
        return exitFailure;
    }
    // Asked before anything is opened: a closed standard output would be
    // the number the input or the font gets.
    if (isConsoleName(settings.outputName) && ::fcntl(STDOUT_FILENO, F_GETFD) < 0) {
        report(errors, settings.outputName, EBADF);
        return exitFailure;
    }
    if (!openTextInput(run.input, inputName)) {
        report(errors, inputName, errno);
        return exitFailure;
    }
    OpenRunFiles files{run};
    int fontError = 0;
    if (!openRunFont(run, settings.fontName, fontGiven, fontError)) {
        report(errors, settings.fontName, fontError);
        if (!fontGiven && findFont(settings.fontName).empty()) {
            std::fprintf(errors, "%s was looked for in %s; name the font with -fFILE\n", settings.fontName,
                         fontFoldersText().c_str());
            std::fflush(errors);
        }
        return exitFailure;
    }
    if (outputIsAnInput(run, settings.outputName)) {
        std::fprintf(errors, "%s: Output would overwrite an input\n", settings.outputName);
        std::fflush(errors);
        return exitFailure;
    }
    InputFault inputFault;
    if (!beginTextInput(run.input, encoding, module.writesText, inputFault)) {
        reportInputFault(errors, inputFault, inputName);
        return exitFailure;
    }
    run.artInUtf8 = module.writesText && (encoding == EncodingMode::utf8 || run.input.utf8);
    module.prepareGlyphs(run.glyphs);
    run.prepareGlyphs = module.prepareGlyphs;
    if (!openOutputDevice(run.output.device, settings.outputName, fileNameOf(inputName))) {
        reportDevice(errors, run.output.device, settings.outputName, errno);
        return exitFailure;
    }
    // UTF-8 art is shown on a UTF-8 console as it is, not taken for code
    // page 437 bytes.
    if (run.artInUtf8) run.output.device.consoleUtf8 = false;

    // Where it is missing, the characters beyond the set are boxes.
    if (encoding != EncodingMode::gb2312) openFont(run.unicodeFont, locateFont(unicodeFontName).c_str());
    putString(run.output, module.prologue);
    module.printText(run);
    putString(run.output, module.epilogue);
    drainOutput(run.output);

    int status = exitSuccess;
    if (run.input.fault.error != 0) {
        reportInputFault(errors, run.input.fault, inputName);
        status = exitFailure;
    }
    if (run.boxed != 0) {
        std::fprintf(errors, "%s: %llu characters without a glyph printed as boxes\n", inputName,
                     static_cast<unsigned long long>(run.boxed));
        std::fflush(errors);
    }
    files.close();
    if (!closeOutputDevice(run.output.device)) {
        reportDevice(errors, run.output.device, settings.outputName, errno);
        status = exitFailure;
    }
    return status;
}
