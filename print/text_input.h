// The batch printers' input: a text file read in text mode, as GB2312 bytes,
// as UTF-8, or as GB18030 or Big5 turned into GB2312 codes
// (text/text_encoding.h).
//
// Model. The text mode drops every CR and ends the text at its first Ctrl-Z.
// A GB2312 text is handed out as it is read, the text mode applied to each
// block. A UTF-8 text is handed out exactly as read (`rawUtf8`), CRs, Ctrl-Z
// and all: the reading loop applies the text mode and looks each character
// up itself (print/reading_loop.h), so the text is gone over once. A GB18030
// or Big5 text is read into `raw` and converted into `bytes` by the encoding
// module (decodeMultibyte): each character becomes its code of the GB2312
// set (text/code_tables.h), one beyond the set a marked character
// (characterMark and its code point), which the driver draws from
// UNIFONT.16; the text mode then works on the converted block.
//
// Which encoding a text is in must be known before its first character beyond
// ASCII is printed, and in `auto` it takes the whole text: a text is UTF-8
// only when it is valid UTF-8 from end to end. So the input is read ahead,
// from there to the verdict (the end, the Ctrl-Z, or the first sequence that
// is no UTF-8), and then again from where the look ahead began. An ordinary
// file is read again by seeking back; what cannot seek (a pipe, a FIFO, a
// terminal) keeps what it read in `raw` while it fits, and beyond that in an
// unnamed temporary file (the spool), which is read first. Memory stays one
// block whatever the input's size. A text found no UTF-8 is read as GB18030
// (leniently, as HZ_ENCODING=GB18030 reads it) when the block that ruled
// UTF-8 out shows a sign of GB18030 (showsGb18030), else byte for byte.
//
// When the look ahead happens:
//   - GB2312 mode: never; every byte is taken as it is.
//   - GB18030 and BIG5 modes: never; the text is decoded as it comes.
//   - UTF-8 mode, and `auto` for hztext, whose art is written in the text's
//     encoding: at the start, before any output is opened (beginTextInput),
//     so that a refusal creates no output and the art knows its encoding.
//   - `auto` for the printers of graphics: at the first block that holds a
//     byte of 0x80 or more. Blocks of ASCII before it print the same in both
//     encodings, so an ASCII text costs but a look for a high byte, and a GB2312
//     text is known as such at its first Chinese character. An input that
//     cannot seek is looked ahead at the start all the same, so that its
//     spool is filled, or fails, before the output is opened.
//
// Order of calls: openTextInput; beginTextInput; refillTextInput until it
// returns false; closeTextInput. After the end, `fault` says what went wrong
// while reading (a read, the spool, a text that changed under the printer).
//
// Error policy: nothing here prints or exits. Failures are returned, or kept
// in `fault` for the driver, which reports them in its "%s: %s" form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "text/text_encoding.h"

class ReadAhead;

// Why reading the input failed: the driver reports "NAME: REASON".
struct InputFault {
    int error = 0;       // errno; EILSEQ for a text that is not UTF-8 in UTF-8 mode; 0: no fault
    std::string where;   // the name to report instead of the input's: the spool's folder; empty: the input
    std::string reason;  // a reason errno does not tell; empty: strerror(error)
};

struct TextInput {
    static constexpr size_t capacity = 64 * 1024;  // bytes read at a time
    int fd = -1;              // the open input file
    int spool = -1;           // the look ahead's bytes of an input that cannot seek, read before fd; -1: none
    size_t held = 0;          // the look ahead's bytes kept in `raw`, read before the spool and fd
    bool fdEnded = false;     // fd met its end during the look ahead: it is not read again
    bool seekable = false;    // fd is an ordinary file (or a block device), read again by seeking back
    bool deciding = false;    // auto: no block with a byte of 0x80 or more yet, the encoding still open
    bool utf8 = false;        // the text is decoded (UTF-8, GB18030, Big5), not GB2312 bytes as they stand
    bool rawUtf8 = false;     // utf8 and UTF-8: `bytes` holds the text as read, for the reading loop to decode
    TextEncoding reading = TextEncoding::utf8;  // when decoded: the encoding
    bool gb18030Sign = false; // auto: the block that ruled out UTF-8 shows a sign of GB18030
    size_t next = 0;          // the next byte of `bytes` (`window`) to hand out
    size_t end = 0;           // bytes of `bytes` (`window`) that hold text
    uint8_t* window = bytes;        // rawUtf8: where the block handed out lies, `bytes` or a block read ahead
    ReadAhead* ahead = nullptr;     // rawUtf8: where the blocks come from instead of reads, while it is set
    bool ended = false;       // the end of the file, or a Ctrl-Z, has been met
    InputFault fault;         // what went wrong while reading; the text ends there
    TextScan scan;            // the look ahead: what the text is
    Utf8Decoder decoder;      // GB18030 and Big5: the conversion; UTF-8: whether the text has begun
    uint8_t bytes[decodedRoom(capacity)];  // the text as the reading loop takes it
    uint8_t raw[capacity];    // utf8 and the look ahead: bytes as read
};

// Opens the input as fopen(name, "r") would, but refuses a directory at once
// (EISDIR) rather than failing at its first read, after the output was
// emptied. False with errno set.
bool openTextInput(TextInput& in, const char* name);

// Settles how the text is read in `mode`. `beforeOutput`: the encoding must
// be known now (the program's output follows it), also in auto mode. False
// with `fault` set when the input cannot be printed: a text that is not
// UTF-8 in UTF-8 mode (EILSEQ), a read or the spool that failed, no GB2312
// conversion in the C library. Nothing has been printed then.
bool beginTextInput(TextInput& in, EncodingMode mode, bool beforeOutput, InputFault& fault);

// Reads the next block of text into `bytes` (from `next` to `end`); false at
// its end, also when `fault` was set on the way. Once `rawUtf8` is set, the
// block is UTF-8 as read, and refillUtf8Text reads the ones after it.
bool refillTextInput(TextInput& in);

// `rawUtf8`: keeps the bytes from `keep` to the block's end (a character the
// block cut short; nullptr: none) at the start of the next block, which it
// reads after them (or takes from `ahead`), skipping a byte-order mark that
// begins the text; the block is handed out at `window`. Sets `ended` when
// the input ends (or a read fails: `fault`); `end` then counts the kept
// bytes alone. Four zero bytes follow the block, so that a sequence cut
// short at the end never reads as a whole one.
void refillUtf8Text(TextInput& in, const uint8_t* keep);

// The reading loop met a sequence that is no UTF-8: the text changed since it
// was scanned. Printing ends there, with EILSEQ unless a fault came first.
void noteTextNotUtf8(TextInput& in);

// Where the rest of a `rawUtf8` input may be read ahead on other threads (an
// ordinary file read so far by the reads of refillUtf8Text): its place and
// the bytes left, else false.
bool restOfUtf8Text(const TextInput& in, int64_t& from, int64_t& size);

// Closes the input and the spool.
void closeTextInput(TextInput& in);
