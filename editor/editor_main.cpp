#include "editor/editor_main.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/command_loop.h"
#include "editor/editor_state.h"
#include "editor/recovery.h"
#include "editor/screen.h"
#include "editor/text_file.h"
#include "font/font_file.h"
#include "font/glyph_cache.h"
#include "text/text_encoding.h"
#include "platform/ending_signals.h"
#include "platform/exit_status.h"
#include "platform/graphics/graphics.h"
#include "platform/same_file.h"
#include "platform/printing/printer_port.h"

namespace {

// The editor's one state for the whole run; every part of the editor is
// handed it, or the records of it that it works on, by reference.
EditorState editor;

void reportFailedSave(const char* name, const SaveOutcome& outcome) {
    if (outcome.changed) {
        if (!outcome.rescueName.empty())
            std::fprintf(stderr, "hzedit: %s changed since it was read; your text is kept in %s\n", name,
                         outcome.rescueName.c_str());
        else
            std::fprintf(stderr, "hzedit: %s changed since it was read; your text could not be kept: %s\n", name,
                         outcome.rescueReason.c_str());
        return;
    }
    std::fprintf(stderr, "hzedit: %s was not saved: %s\n", name, outcome.reason.c_str());
    if (!outcome.oldTextKept.empty())
        std::fprintf(stderr, "hzedit: its old text is kept in %s\n", outcome.oldTextKept.c_str());
    if (!outcome.rescueName.empty())
        std::fprintf(stderr, "hzedit: the text is kept in %s\n", outcome.rescueName.c_str());
    else
        std::fprintf(stderr, "hzedit: the text could not be kept either: %s\n", outcome.rescueReason.c_str());
}

// A print that did not reach the printer changed nothing while the editor
// ran; now it is said, and the run did not go well.
bool reportPrinterProblem() {
    std::string problem = takePrinterProblem();
    if (problem.empty()) return false;
    std::fprintf(stderr, "hzedit: a print did not reach the printer: %s\n", problem.c_str());
    return true;
}

// The end of the input script: the text kept as on Esc, the print said; the
// platform then ends the program with its own status. A signal that comes
// meanwhile waits, and the end takes it along.
void endOfInput() {
    holdEndingSignals();
    keepUnsavedText(editor);
    reportPrinterProblem();
    std::fflush(stderr);
}

// After graphics: save or keep, then the print's report. Held against the
// ending signals, so that a signal in the middle neither cuts the save nor
// keeps the text a second time.
int leave(LoopResult result) {
    holdEndingSignals();
    int status = exitSuccess;
    if (result == leaveWithoutSaving) {
        if (!keepUnsavedText(editor)) status = exitFailure;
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

}  // namespace

int runEditor(int argc, char** argv) {
    if (argc < 2) {
        std::printf("Chinese Word Processor -- Tarvolen\r\n\n");
        std::printf("Usage: %s file (size limited to 45056 bytes)\r\n", argc > 0 && argv[0] ? argv[0] : "hzedit");
        return exitUsage;
    }
    EncodingMode mode = EncodingMode::automatic;
    std::string problem;
    if (!parseEncodingMode(std::getenv(encodingVariable), mode, &problem)) {
        std::fprintf(stderr, "hzedit: %s\n", problem.c_str());
        return exitFailure;
    }
    resetEditorState(editor);
    editor.fileName = argv[1];
    LoadOutcome loaded = loadTextFile(editor, editor.fileName, mode);
    if (!loaded.loaded) {
        std::fprintf(stderr, "hzedit: %s\n", loaded.refusal.c_str());
        return exitFailure;
    }

    std::string fontPath = locateFont(defaultFontName);
    if (!openFont(editor.font, fontPath.c_str())) {
        std::printf("CCLIB.16 missing\r\n");
        return exitFailure;
    }
    cacheGlyphs(editor.font);  // without memory for it, every glyph is read as it is drawn

    // The editor's outputs never land on its inputs: the printer's bytes
    // appended to the text or the font, a screen dump over either.
    for (const char* output : {"HZ_PRINTER", "HZ_SCREEN_DUMP"}) {
        const char* name = std::getenv(output);
        if (outputIsAnInput(name, {editor.font.fd}, {editor.fileName})) {
            std::fprintf(stderr, "hzedit: %s: Output would overwrite an input\n", name);
            closeFont(editor.font);
            return exitFailure;
        }
    }

    // From here on the text is the user's work: every way out keeps it.
    prepareRecovery(editor.fileName);
    watchUnsavedText(editor);
    setInputEndHook(endOfInput);

    showWindowTitle(editor);
    setCompositionFont(&editor.font);
    enterGraphicsMode(editor);  // a failure ends the program at the first drawing, with its reason
    drawFirstScreen(editor);
    if (editor.fileTooLong) showNotice(editor, tooLongNotice);

    LoopResult result = commandLoop(editor);

    closeFont(editor.font);
    closegraph();
    return leave(result);
}
