// The text file, as the editor reads and writes it.
//
// Reading. FILE is an ordinary file or does not exist: anything else (a
// folder, a device, a FIFO, a socket) is refused before it is opened, so a
// FIFO without a writer never blocks and a device is never read without end.
// The file is read once, to its end as its size said (never more), in the
// encoding HZ_ENCODING's mode finds (font/text_encoding.h): GB2312 bytes as
// they stand, or UTF-8 turned into GB2312 codes. Text mode either way: every
// CR is dropped, a Ctrl-Z ends the text, at most textCapacity bytes of codes
// are taken, and the cut falls on a character. What follows the text (the
// rest of a long file, the bytes from a Ctrl-Z on) is kept raw as the tail.
// A file that cannot be opened gives an empty text; a UTF-8 text holding a
// character that would not be saved back as itself is refused.
//
// Writing. Save writes the text in the form it was read in (composeText: a
// UTF-8 text as UTF-8 with the file's own line ends and its byte-order mark,
// else GB2312 with each LF as CR LF), then the tail. The old file is never
// damaged: the new one is written unnamed (O_TMPFILE) in the target's folder,
// or under a short temporary name where the file system has no unnamed
// files, and then takes the file's name (on its way over an existing file it
// is named for a moment in the recovery folder, where the file system allows:
// a kill then leaves nothing beside the file); a file with several hard links is
// written in place instead, after its old bytes are kept in the recovery
// folder, so every link sees the new text; a symbolic link is followed, also
// one that names no file yet. When anything fails, the text goes into a
// rescue file (beside the file, else under a short name there, else the
// recovery folder or $TMPDIR) and the outcome says where and why.
//
// Error policy: nothing here draws or prints; the caller reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "editor/editor_state.h"
#include "font/text_encoding.h"

struct LoadOutcome {
    bool loaded = true;   // the text is in the editor (an empty one for a file that could not be opened)
    std::string refusal;  // else why not, as "NAME: reason", for "hzedit: " to go before
};

// Loads `name` into the editor's text, reset before. Sets the text, its tail
// and how Save writes it.
LoadOutcome loadTextFile(EditorState& editor, const char* name, EncodingMode mode);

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

// Writes the composed text and the editor's tail to `fd`; false with errno
// set when a write fails. Async-signal-safe.
bool writeComposed(int fd, const ComposedText& text, const EditorState& editor);

struct SaveOutcome {
    bool saved = false;        // the file now holds the text, or an empty text needed no writing
    std::string reason;        // why not, when not saved
    std::string rescueName;    // where the text was kept instead; empty if nowhere
    std::string rescueReason;  // why it could not be kept, when rescueName is empty
    std::string oldTextKept;   // a file written in place: where its old bytes were kept
};

// Writes the editor's text (and the tail) to `name`. An empty text writes
// nothing unless the file was read and the text held something: a text read
// and then deleted whole is saved, a file never read is never emptied.
SaveOutcome saveTextFile(const EditorState& editor, const char* name);

// Tests only: save as on a file system without unnamed files (O_TMPFILE).
void avoidUnnamedFilesForTest(bool avoid);
