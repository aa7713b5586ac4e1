// The text file, as the editor reads and writes it.
//
// Reading. FILE is an ordinary file or does not exist: anything else (a
// folder, a device, a FIFO, a socket) is refused before it is opened, so a
// FIFO without a writer never blocks and a device is never read without end.
// The file is read once, to its end as its size said (never more), in the
// encoding HZ_ENCODING's mode finds (text/text_encoding.h): GB2312 bytes as
// they stand, or UTF-8 turned into GB2312 codes. Text mode either way: every
// CR is dropped, a Ctrl-Z ends the text, at most textCapacity bytes of codes
// are taken, and the cut falls on a character. What follows the text (the
// rest of a long file, the bytes from a Ctrl-Z on) is kept raw as the tail.
// A file that cannot be opened gives an empty text; a UTF-8 text holding a
// character that would not be saved back as itself is refused.
//
// Writing. Save writes the text in the form it was read in (composeText: a
// UTF-8 text as UTF-8 with the file's own line ends and its byte-order mark,
// else GB2312 with each LF as CR LF), then the tail, through safe_save.h, so
// the old file is never damaged and the text is never lost.
//
// Error policy: nothing here draws or prints; the caller reports.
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

// Loads `name` into the editor's text, reset before. Sets the text, its tail
// and how Save writes it.
LoadOutcome loadTextFile(EditorState& editor, const char* name, EncodingMode mode);

// An empty text with no file yet (hzedit started without FILE): Save writes
// it as it would write a new file's text.
void startUntitledText(EditorState& editor, EncodingMode mode);

// The bytes Save puts before the tail. In UTF-8, a code that has no character
// (lead 0xFF, a trail below 0xA1, an empty GB2312 cell, a lone lead at the
// end) cannot be written: the bytes are then the text's own GB2312 bytes, with
// the file's line ends, for a rescue. They lie in a buffer of this module's,
// good until the next call; the call allocates nothing and is
// async-signal-safe once a UTF-8 text's tables are built (loading builds them).
struct ComposedText {
    const uint8_t* bytes;
    size_t size;
    bool asSaved;      // false: the code on `line` has no character; `bytes` are the GB2312 form
    uint32_t line;     // from 1
    uint8_t code[2];   // the code without a character, its lead first
    int codeBytes;     // 2, or 1 for a lone lead at the end
};
ComposedText composeText(const EditorState& editor);

// The composed text followed by the editor's tail: the content of a saved
// file and of a kept one alike.
struct ComposedFile {
    const ComposedText& text;
    const EditorState& editor;
};

// Writes the ComposedFile `what` to `fd`; false with errno set when a write
// fails. Of the form safe_save.h's FileContent and recovery.h's FillFile
// take, so that a save and a keeping both hand it on as it is.
// Async-signal-safe.
bool writeComposed(int fd, const void* what);

// Writes the editor's text (and the tail) to `name`. An empty text writes
// nothing unless the file was read and the text held something: a text read
// and then deleted whole is saved, a file never read is never emptied. The
// file must still be the one that was read (editor.loadedFile), which the
// save then makes the file it wrote.
SaveOutcome saveTextFile(EditorState& editor, const char* name);

