// The command loop: draw what changed, read one command, carry it out.
//
// Each turn: the scroll check (a cursor whose row left the screen makes its
// row the top one), the pending redraw from redrawFrom down, the cursor
// mark, one readCommand, the pointer hidden, then the command's action from
// the dispatch table. Save and Quit (and their keys, and a close of the
// window with nothing changed) end the loop. Every function here works on the
// editor's state it is handed; an edit of the text is recorded here, as the
// place the redraw starts from and the text's being modified.
//
// Error policy: in graphics mode nothing is reported on the console and the
// user's text is always kept; what is refused (an insertion into a full
// text, a close with unsaved changes) is said on the prompt line until the
// next command has been read. An edit is held against the ending signals
// (platform/ending_signals.h) while it changes the text.
#pragma once

#include <string>

#include "editor/command_codes.h"
#include "editor/editor_state.h"

enum LoopResult { keepGoing = -1, saveAndLeave = 0, leaveWithoutSaving = 1 };

LoopResult commandLoop(EditorState& editor);

// One turn of the loop: the scroll check and the pending redraw, the cursor
// mark, one command read (or the one deferred) and carried out. `taken`, when
// given, gets the command.
LoopResult commandTurn(EditorState& editor, CommandCode* taken = nullptr);

// One turn's action for `code`, as the loop carries it out.
LoopResult dispatchCommand(EditorState& editor, CommandCode code);

// The scroll check and the pending redraw of one turn.
void scrollAndRedraw(EditorState& editor);

// Shows `text` on the prompt line until the next command has been read.
void showNotice(EditorState& editor, const char* text);

// The window's title: "NAME – hzedit", NAME the file's own name, with a
// leading "*" while the text has unsaved changes and "(UTF-8)" after NAME
// when Save writes UTF-8. Shown anew whenever an edit changes it.
void showWindowTitle(const EditorState& editor);

// A file's own name, without its folder: the title's NAME, and what a print
// job is called in the spooler's queue.
std::string fileNameOf(const char* path);

constexpr const char* textFullNotice = "Text full: insertion refused";
constexpr const char* unsavedNotice = "Unsaved changes: use Save or Quit";
constexpr const char* tooLongNotice = "File too long: only the start is shown";
