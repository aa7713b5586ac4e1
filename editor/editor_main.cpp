#include "editor/editor_main.h"

#include <cstdio>
#include <string>

#include "editor/command_loop.h"
#include "editor/editor_state.h"
#include "editor/screen.h"
#include "editor/screen_layout.h"
#include "editor/text_file.h"
#include "font/font_file.h"
#include "platform/graphics.h"

namespace {

constexpr int exitSuccess = 0;
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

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
    resetEditorState();
    resetDrawingState();
    editor.fileName = argv[1];
    loadTextFile(editor.fileName);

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
    chooseRenderer(editor.graphDriver);
    editor.rowCount = static_cast<int16_t>(textRowsFor(getmaxy()));
    drawFirstScreen();
    if (editor.fileTooLong) showNotice(tooLongNotice);

    LoopResult result = commandLoop();

    closeFont(editor.font);
    closegraph();
    if (result == leaveWithoutSaving) return exitSuccess;
    SaveOutcome outcome = saveTextFile(editor.fileName);
    if (!outcome.saved) {
        reportFailedSave(editor.fileName, outcome);
        return exitFailure;
    }
    return exitSuccess;
}
