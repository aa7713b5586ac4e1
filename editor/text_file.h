// The text file as the editor reads and writes it. Only an ordinary file (or
// none) is read, checked before opening so a FIFO never blocks and a device is
// never read without end; it is read once, no further than its size said, in
// HZ_ENCODING's mode. Text mode: CRs dropped, Ctrl-Z ends the text, at most
// textCapacity bytes cut on a character; the rest is kept raw as the tail. An
// unopenable file gives an empty text; a UTF-8 text that would not save back
// as itself is refused. Save writes the form it was read in (UTF-8 with its own
// line ends and BOM, else GB2312 with CR LF) and the tail, via safe_save.h.
// Nothing here draws or prints.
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

// The editor's text is reset first; sets text, tail and how Save writes it.
LoadOutcome loadTextFile(EditorState& editor, const char* name, EncodingMode mode);

// hzedit without FILE: Save writes it as a new file's text.
void startUntitledText(EditorState& editor, EncodingMode mode);

// The bytes before the tail. A UTF-8 code with no character (lead 0xFF, trail
// below 0xA1, empty cell, lone lead at the end) cannot be written, so the
// text's GB2312 bytes are given for a rescue. The buffer is ours, good until
// the next call; allocation-free and async-signal-safe once tables are built.
struct ComposedText {
    const uint8_t* bytes;
    size_t size;
    bool asSaved;      // false: the code on `line` has no character; `bytes` are the GB2312 form
    uint32_t line;     // from 1
    uint8_t code[2];   // the code without a character, its lead first
    int codeBytes;     // 2, or 1 for a lone lead at the end
};
ComposedText composeText(const EditorState& editor);

// What a saved file and a kept one both hold.
struct ComposedFile {
    const ComposedText& text;
    const EditorState& editor;
};

// The shape of FileContent's and FillFile's fill, so save and keep share it.
// Async-signal-safe.
bool writeComposed(int fd, const void* what);

// An empty text writes nothing unless the file was read and held something, so
// a file never read is never emptied. The file must still be editor.loadedFile.
SaveOutcome saveTextFile(EditorState& editor, const char* name);

