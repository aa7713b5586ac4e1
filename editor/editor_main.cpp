#include "editor/editor_main.h"

#include <cstdio>
#include <string>

#include "editor/command_loop.h"
#include "editor/editor_state.h"
#include "editor/screen.h"
#include "editor/screen_layout.h"
#include "editor/text_file.h"
#include "font/font_file.h"
#include "platform/exit_status.h"
#include "platform/graphics.h"

namespace {

// The editor's one state for the whole run; every part of the editor is
// handed it, or the records of it that it works on, by reference.
EditorState editor;

// The window's title: the file's own name (without its folders) and the program.
std::string windowTitleOf(const char* fileName) {
    std::string name = fileName;
    if (size_t slash = name.find_last_of('/'); slash != std::string::npos && slash + 1 < name.size())
        name.erase(0, slash + 1);
    return name + " \xE2\x80\x93 hzedit";  // an en dash
}

void reportFailedSave(const char* name, const SaveOutcome& outcome) {
    std::fprintf(stderr, "hzedit: %s was not saved: %s\n", name, outcome.reason.c_str());
    if (!outcome.rescueName.empty())
        std::fprintf(stderr, "hzedit: the text is kept in %s\n", outcome.rescueName.c_str());
    else
        std::fprintf(stderr, "hzedit: the text could not be kept either: %s\n", outcome.rescueReason.c_str());
}

}  // namespace

int runEditor(int argc, char** argv) {
    if (argc < 2) {
        std::printf("Chinese Word Processor -- Tarvolen\r\n\n");
        std::printf("Usage: %s file (size limited to 45056 bytes)\r\n", argc > 0 && argv[0] ? argv[0] : "hzedit");
        return exitUsage;
    }
    resetEditorState(editor);
    editor.fileName = argv[1];
    loadTextFile(editor, editor.fileName);

    std::string fontPath = locateFont(defaultFontName);
    if (!openFont(editor.font, fontPath.c_str())) {
        std::printf("CCLIB.16 missing\r\n");
        return exitFailure;
    }

    setWindowTitle(windowTitleOf(editor.fileName).c_str());
    setCompositionFont(&editor.font);
    registerbgidriver(EGAVGA_driver);
    editor.graphDriver = DETECT;
    initgraph(&editor.graphDriver, &editor.graphMode, "");
    chooseRenderer(editor, editor.graphDriver);
    editor.rowCount = static_cast<int16_t>(textRowsFor(getmaxy()));
    drawFirstScreen(editor);
    if (editor.fileTooLong) showNotice(editor, tooLongNotice);

    LoopResult result = commandLoop(editor);

    closeFont(editor.font);
    closegraph();
    if (result == leaveWithoutSaving) return exitSuccess;
    SaveOutcome outcome = saveTextFile(editor, editor.fileName);
    if (!outcome.saved) {
        reportFailedSave(editor.fileName, outcome);
        return exitFailure;
    }
    return exitSuccess;
}
