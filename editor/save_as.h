// Save as: the name an untitled text (hzedit started without FILE) is saved
// under, asked on the prompt line when the user saves.
//
// The name is typed as Search reads its character: keys, a glyph picked in
// the strip, the input method. Each character goes into the name as UTF-8,
// the form file names take. Enter takes the name, Backspace drops its last
// character, Esc goes back to editing. A name that exists already (also a
// dangling link) is refused on the prompt line and asked again, so Save as
// never replaces a file.
#pragma once

#include <string>

#include "editor/editor_state.h"

constexpr const char* saveAsPrompt = "Save as: ";
constexpr const char* untitledName = "untitled";

// Asks for the name; true with it in `name` once one is taken, false when
// the user went back to editing (Esc, or a close of the window, which is
// then the next command).
bool askFileName(EditorState& editor, std::string& name);

// The notice for a name that is taken: "NAME exists: give another name".
std::string nameTakenNotice(const std::string& name);
