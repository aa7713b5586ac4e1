// The text file as the editor reads and writes it, in HZ_ENCODING's mode.
// Only an ordinary file is read (a FIFO would block, a device never end), once,
// no further than its size. Text mode drops CRs, ends at Ctrl-Z and keeps what
// passes textCapacity raw as the tail. A file that cannot be opened gives an
// empty text; a UTF-8 text that would not save back as itself is refused.
// Save writes the form the file was read in, then the tail. Nothing here prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "editor/editor_state.h"
#include "editor/safe_save.h"
#include "text/text_encoding.h"

struct LoadOutcome {
    bool loaded = true;   // the text is in the editor (an empty one for a file that could not be opened)
    std::string refusal;  // else why not, as "NAME: reason", for "hzedit: " to go before
};

// Resets the text first; also decides how Save writes it.
LoadOutcome loadTextFile(EditorState& editor, const char* name, EncodingMode mode);

// hzedit without FILE: Save writes it as a new file's text.
void startUntitledText(EditorState& editor, EncodingMode mode);

// A code with no character (lead 0xFF, trail below 0xA1, empty cell, lone lead
// at the end) cannot be written as UTF-8, so the GB2312 bytes go to a rescue.
// The buffer lives until the next call; async-signal-safe once tables are built.
struct ComposedText {
    const uint8_t* bytes;
    size_t size;
    bool asSaved;      // false: the code on `line` has no character; `bytes` are the GB2312 form
    uint32_t line;     // from 1
    uint8_t code[2];   // the code without a character, its lead first
    int codeBytes;     // 2, or 1 for a lone lead at the end
};
ComposedText composeText(const EditorState& editor);

struct ComposedFile {
    const ComposedText& text;
    const EditorState& editor;
};

// FileContent's fill, shared by save and keep. Async-signal-safe.
bool writeComposed(int fd, const void* what);

// An empty text writes nothing unless the file held something, so a file never
// read is never emptied. The file must still be editor.loadedFile.
SaveOutcome saveTextFile(EditorState& editor, const char* name);

