// The text file, as the editor reads and writes it.
//
// Reading is in text mode: every CR is dropped, a Ctrl-Z ends the text, and
// at most textCapacity bytes are taken. When the file holds more text than
// that, the raw bytes after the last one taken are kept aside, unchanged, and
// written back after the text on save, so no part of the file is lost.
//
// Writing is in text mode too (each LF as CR LF), into a new file beside the
// old one that is then renamed over it, with the old file's permissions: a
// save that fails part way leaves the old file as it was. Its failure comes
// back to the caller with the reason, and the text is then kept in a rescue
// file (beside the file, else in the temporary folder), whose name comes back
// as well. Nothing here draws or prints.
#pragma once

#include <string>

#include "editor/editor_state.h"

// Loads `name` into the editor's text (which must be empty). A file that
// cannot be opened gives an empty text. Sets fileTooLong and fileTail.
void loadTextFile(EditorState& editor, const char* name);

struct SaveOutcome {
    bool saved = false;       // the file now holds the text
    std::string reason;       // why not, when not saved
    std::string rescueName;   // where the text was kept instead; empty if nowhere
    std::string rescueReason; // why it could not be kept, when rescueName is empty
};

// Writes the editor's text (and the kept tail) to `name`. An empty text
// writes nothing and counts as saved.
SaveOutcome saveTextFile(const EditorState& editor, const char* name);
