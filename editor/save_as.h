// Save as: the name of an untitled text, asked on the prompt line at Save and
// typed as Search reads a character; it is kept as UTF-8. A name that exists
// (a dangling link too) is refused and asked again, so Save as never replaces
// a file.
#pragma once

#include <string>

#include "editor/editor_state.h"

constexpr const char* saveAsPrompt = "Save as: ";
constexpr const char* untitledName = "untitled";

// False when the user went back to editing: Esc, or a close of the window,
// which is then the next command.
bool askFileName(EditorState& editor, std::string& name);

// The notice for a name that is taken: "NAME exists: give another name".
std::string nameTakenNotice(const std::string& name);
