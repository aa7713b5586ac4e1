#include "editor/editor_main.h"

#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/command_loop.h"
#include "editor/editor_state.h"
#include "editor/recovery.h"
#include "editor/save_as.h"
#include "editor/screen.h"
#include "editor/text_file.h"
#include "font/font_file.h"
#include "font/glyph_cache.h"
#include "font/unicode_font.h"
#include "text/own_codes.h"
#include "text/text_encoding.h"
#include "platform/ending_signals.h"
#include "platform/exit_status.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/input_script.h"
#include "platform/graphics/typed_text.h"
#include "platform/same_file.h"
#include "platform/printing/printer_port.h"

namespace {

// The one state for the whole run, handed to every part by reference.
EditorState editor;

// Kept for a message box too: started from the desktop, a window has no
// terminal to see its standard error.
struct Told {
    bool inBox = false;  // a message box shows what was said, at the end
    std::string text;    // what was said, its lines
};
Told told;

// `format` carries its own "\r\n" or "\n", as the console has it.
[[gnu::format(printf, 2, 3)]] void tell(std::FILE* stream, const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string line(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    std::vsnprintf(line.data(), line.size() + 1, format, again);
    va_end(again);
    std::fputs(line.c_str(), stream);
    for (char c : line)
        if (c != '\r') told.text += c;
}

// The recovery's own lines on standard error are kept for the box as well.
template <typename Step>
bool alsoTold(Step step) {
    if (!told.inBox) return step();
    std::fflush(stderr);
    std::FILE* copy = std::tmpfile();
    const int standardError = copy ? ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0) : -1;
    if (standardError >= 0) ::dup2(::fileno(copy), STDERR_FILENO);
    const bool result = step();
    if (standardError >= 0) {
        std::fflush(stderr);
        ::dup2(standardError, STDERR_FILENO);
        ::close(standardError);
        char said[4096];
        off_t at = 0;
        for (ssize_t got; (got = ::pread(::fileno(copy), said, sizeof said, at)) > 0; at += got) {
            std::fwrite(said, 1, static_cast<size_t>(got), stderr);
            told.text.append(said, static_cast<size_t>(got));
        }
    }
    if (copy) std::fclose(copy);
    return result;
}

void reportFailedSave(const char* name, const SaveOutcome& outcome) {
    if (outcome.changed) {
        if (!outcome.rescueName.empty())
            tell(stderr, "hzedit: %s changed since it was read; your text is kept in %s\n", name,
                 outcome.rescueName.c_str());
        else
            tell(stderr, "hzedit: %s changed since it was read; your text could not be kept: %s\n", name,
                 outcome.rescueReason.c_str());
        return;
    }
    tell(stderr, "hzedit: %s was not saved: %s\n", name, outcome.reason.c_str());
    if (!outcome.oldTextKept.empty())
        tell(stderr, "hzedit: its old text is kept in %s\n", outcome.oldTextKept.c_str());
    if (!outcome.rescueName.empty())
        tell(stderr, "hzedit: the text is kept in %s\n", outcome.rescueName.c_str());
    else
        tell(stderr, "hzedit: the text could not be kept either: %s\n", outcome.rescueReason.c_str());
}

// Said only at the end, once graphics are left; the run then fails.
bool reportPrinterProblem() {
    std::string problem = takePrinterProblem();
    if (problem.empty()) return false;
    tell(stderr, "hzedit: a print did not reach the printer: %s\n", problem.c_str());
    return true;
}

// The input script ran out: keep the text as on Esc; the platform sets the
// status. A signal meanwhile waits, and the end takes it along.
void endOfInput() {
    holdEndingSignals();
    keepUnsavedText(editor);
    reportPrinterProblem();
    std::fflush(stderr);
}

// Held against the ending signals, so a signal neither cuts the save short
// nor keeps the text a second time.
int leave(LoopResult result) {
    holdEndingSignals();
    int status = exitSuccess;
    if (result == leaveWithoutSaving) {
        if (!alsoTold([] { return keepUnsavedText(editor); })) status = exitFailure;
    } else {
        SaveOutcome outcome = saveTextFile(editor, editor.fileName);
        markTextSafe();  // saved, or in the rescue file; the failure is said below
        if (!outcome.saved) {
            reportFailedSave(editor.fileName, outcome);
            status = exitFailure;
        }
    }
    if (reportPrinterProblem()) status = exitFailure;
    releaseEndingSignals();
    return status;
}

// A character beyond the set becomes a code of the text's own.
bool typedBeyondTheSet(uint32_t character, uint8_t bytes[2]) {
    WrittenForm form{0, 0};
    if (editor.encoding == TextEncoding::gb2312) {
        showNotice(editor, "Not in GB2312: this text is read byte for byte");
        return false;
    }
    HanziCode code;
    if (!writtenForm(editor.encoding, character, form)) return false;
    if (!takeOwnCode(editor.ownCodes, character, form, code)) {
        showNotice(editor, "No code left for this character");
        return false;
    }
    bytes[0] = code.lead;
    bytes[1] = code.trail;
    return true;
}

int edit(int argc, char** argv) {
    // In the window, no FILE is a new text; headless, the usage as ever.
    const bool untitled = argc < 2 && windowDisplayChosen();
    if (argc < 2 && !untitled) {
        std::printf("Chinese Word Processor -- Tarvolen\r\n\n");
        std::printf("Usage: %s file (size limited to 45056 bytes)\r\n", argc > 0 && argv[0] ? argv[0] : "hzedit");
        return exitUsage;
    }
    EncodingMode mode = EncodingMode::automatic;
    std::string problem;
    if (!parseEncodingMode(std::getenv(encodingVariable), mode, &problem)) {
        tell(stderr, "hzedit: %s\n", problem.c_str());
        return exitFailure;
    }
    resetEditorState(editor);
    if (untitled) {
        editor.untitled = true;
        editor.fileName = untitledName;
        startUntitledText(editor, mode);
    } else {
        editor.fileName = argv[1];
        LoadOutcome loaded = loadTextFile(editor, editor.fileName, mode);
        if (!loaded.loaded) {
            tell(stderr, "hzedit: %s\n", loaded.refusal.c_str());
            return exitFailure;
        }
    }

    std::string fontPath = locateFont(defaultFontName);
    if (!openFont(editor.font, fontPath.c_str())) {
        tell(stdout, "CCLIB.16 missing\r\n");
        if (findFont(defaultFontName).empty())
            tell(stdout, "%s was looked for in %s\r\n", defaultFontName, fontFoldersText().c_str());
        return exitFailure;
    }
    // Missing, it leaves the characters beyond the set as boxes.
    openFont(editor.unicodeFont, locateFont(unicodeFontName).c_str());
    cacheGlyphs(editor.font);  // without memory for it, every glyph is read as it is drawn

    // The editor's outputs never land on its inputs: the printer's bytes
    // appended to the text or the font, a screen dump over either.
    for (const char* output : {"HZ_PRINTER", "HZ_SCREEN_DUMP"}) {
        const char* name = std::getenv(output);
        if (outputIsAnInput(name, {editor.font.fd}, {editor.untitled ? nullptr : editor.fileName})) {
            tell(stderr, "hzedit: %s: Output would overwrite an input\n", name);
            closeFont(editor.font);
            return exitFailure;
        }
    }

    // From here on the text is the user's work: every way out keeps it.
    prepareRecovery(editor.fileName);
    watchUnsavedText(editor);
    setInputEndHook(endOfInput);
    setBeyondTheSetCoder(typedBeyondTheSet);
    setScriptTextTyped(editor.encoding != TextEncoding::gb2312);
    setPrintTitle(fileNameOf(editor.fileName));

    showWindowTitle(editor);
    setCompositionFont(&editor.font);
    enterGraphicsMode(editor);  // a failure ends the program at the first drawing, with its reason
    drawFirstScreen(editor);
    if (editor.fileTooLong) showNotice(editor, tooLongNotice);

    LoopResult result = commandLoop(editor);

    closeFont(editor.font);
    closeFont(editor.unicodeFont);
    closegraph();
    return leave(result);
}

}  // namespace

int runEditor(int argc, char** argv) {
    // The window manager takes the title in UTF-8 only under the user's
    // locale; the messages stay the suite's own words.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_MESSAGES, "C");
    told = Told{};
    told.inBox = !::isatty(STDERR_FILENO) && windowDisplayChosen();
    const int status = edit(argc, argv);
    if (told.inBox && !told.text.empty()) {
        std::fflush(stdout);
        std::fflush(stderr);
        showMessageBox("hzedit", told.text.c_str());
    }
    return status;
}
