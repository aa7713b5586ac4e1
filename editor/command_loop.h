// The command loop. Each turn: the scroll check (a cursor off screen makes its
// row the top), the pending redraw from redrawFrom down, the cursor mark, one
// readCommand, the pointer hidden, then the dispatch table's action. Save and
// Quit (and a window close with nothing changed) end it. Edits are recorded
// here as the redraw's start and the modified mark. In graphics mode nothing
// goes to the console and the text is always kept; refusals show on the prompt
// line until the next command. An edit is held against the ending signals
// (platform/ending_signals.h) while it changes the text.
#pragma once

#include <string>

#include "editor/command_codes.h"
#include "editor/editor_state.h"

enum LoopResult { keepGoing = -1, saveAndLeave = 0, leaveWithoutSaving = 1 };

LoopResult commandLoop(EditorState& editor);

// One command read (or the deferred one) and carried out; `taken` gets it.
LoopResult commandTurn(EditorState& editor, CommandCode* taken = nullptr);

LoopResult dispatchCommand(EditorState& editor, CommandCode code);

void scrollAndRedraw(EditorState& editor);

// Until the next command has been read.
void showNotice(EditorState& editor, const char* text);

// "NAME – hzedit", with "*" first while unsaved and "(UTF-8)" after NAME when
// Save writes UTF-8.
void showWindowTitle(const EditorState& editor);

// Also the print job's name in the spooler's queue.
std::string fileNameOf(const char* path);

constexpr const char* textFullNotice = "Text full: insertion refused";
constexpr const char* unsavedNotice = "Unsaved changes: use Save or Quit";
constexpr const char* tooLongNotice = "File too long: only the start is shown";
