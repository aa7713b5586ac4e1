// Text encodings: GB2312 codes inside the suite, GB2312 or UTF-8 bytes in the
// files it reads and writes.
//
// Model. Everything the suite works on (the editor's TextBuffer, the batch
// driver, the font) is GB2312 codes: ASCII bytes and two-byte characters
// whose lead byte has the high bit set. A text file is either taken byte for
// byte, as it always was, or is UTF-8 and converted at the file's edge:
// reading turns each character into its code (ASCII stays one byte), writing
// turns codes back into characters. Three modes, set by HZ_ENCODING, choose:
//
//   auto     a text that is valid UTF-8 from end to end and holds a byte of
//            0x80 or more is UTF-8; else one that shows a sign of GB18030
//            (showsGb18030) is GB18030; every other text is taken byte for byte.
//   GB2312   byte for byte, always.
//   UTF-8    UTF-8, always; a text that is not valid UTF-8 is refused
//            (EILSEQ, "Invalid or incomplete multibyte or wide character").
//
// A UTF-8 text may begin with a byte-order mark, U+FEFF (Notepad writes one).
// The mark is no text: the scan notes it (it holds a high byte, so it says
// UTF-8), the decoder skips it at the start of its stream, and a writer that
// keeps the file as it was puts it back first.
//
// "The text" ends at its first Ctrl-Z, as in text mode: what follows is no
// text (the printers never read it, the editor keeps it raw), so it neither
// gives a hint nor makes a text invalid, and the converters below pass it on
// unchanged, both ways. CR bytes pass through as they are; dropping them is
// the caller's text mode.
//
// The mapping is the code tables' (code_tables.h), kept in the source as
// data, so every build agrees and nothing calls iconv. The GB2312 set is the
// codes CCLIB.16 draws (rows 0xA1..0xA7 and 0xB0..0xF7), each read as
// GB18030 reads it: A1A4 is U+00B7 and A1AA U+2014. Beyond it, the user
// glyphs of lead bytes 0xF8..0xFE travel as the Private Use Area characters
// GB18030 gives them: lead L, trail T <-> U+E234 + 94 (L - 0xF8) + (T - 0xA1).
//
// Characters that cannot come back as themselves. Reading a character and
// writing its code back gives the character again, except for characters
// beyond the set (traditional 體, €, emoji, box drawing): no code at all.
// The two readers treat them apart, by DecodePurpose: the printers get each
// as its code point (characterMark), to draw from UNIFONT.16; the editor
// gives each a code of the text's own (own_codes.h).
//
// Order of calls, for a batch printer:
//   parseEncodingMode(getenv(encodingVariable)), before opening any output;
//   unless GB2312: a first pass, scanText on each block (it may stop once
//   scanSettled) and finishScan, then rewind (or read a spooled copy of a
//   non-seekable input); chooseReading (false: refuse, EILSEQ, no output);
//   for UTF-8, decodeUtf8 on each block (DecodePurpose::print) into the
//   driver's input buffer, whose text mode then drops CRs and stops at the
//   Ctrl-Z; finishDecode at the end. A
//   stop `invalid` there means the file changed since the first pass.
// For the editor:
//   parseEncodingMode; scanText over the whole file (keep the TextScan);
//   chooseReading; for UTF-8, decodeUtf8 (DecodePurpose::edit) over the
//   text's own bytes (the first scan.textBytes of the file; the rest is the
//   raw tail) into the TextBuffer, the room given being what is left of it:
//   drop the CRs it wrote and go on with the room they leave; at a stop
//   `full`, `taken` is where the kept tail of a long file starts; at
//   `unrepresentable`, `character` on `line` is the one to name. On Save,
//   chooseWriting(mode, scan, localeWritesUtf8()); for UTF-8, the mark
//   first when the decoder skipped one (markSkipped), then encodeUtf8 with
//   LineEnds::crlf when scan.crlf, else lf; at `unwritable`, `line` says
//   where.
//
// Error policy: nothing here prints, exits or touches a file. Each call
// returns what it found and the caller reports it. The converters take any
// bytes (they check every sequence) and never write past the room given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "text/hanzi_code.h"

// ---- The mode ---------------------------------------------------------------

enum class EncodingMode : uint8_t {
    automatic,  // "auto", also an empty or unset variable
    gb2312,     // "GB2312"
    utf8,       // "UTF-8", also "UTF8"
    gb18030,    // "GB18030", also "GBK" and "CP936"
    big5,       // "BIG5", also "CP950"
};

constexpr const char* encodingVariable = "HZ_ENCODING";

// Reads the variable's value (nullptr when unset). Names are matched in any
// case. False for any other value, with a message naming the variable, the
// value and the allowed ones in `err`, for the caller to report.
bool parseEncodingMode(const char* value, EncodingMode& mode, std::string* err);

enum class TextEncoding : uint8_t { gb2312, utf8, gb18030, big5 };

enum class LineEnds : uint8_t {
    lf,    // each LF as it is
    crlf,  // each LF as CR LF (a CR already in the text stays as well)
    cr,    // each LF as CR (an old Mac file)
};

// ---- The first pass: what a text is ------------------------------------------

// What has been seen of a text so far, block by block. Start from a new one.
struct TextScan {
    uint64_t textBytes = 0;     // bytes of text seen: up to the first Ctrl-Z
    uint64_t invalidAt = 0;     // when not valid: where the first sequence that is no UTF-8 starts
    bool valid = true;          // every sequence so far is UTF-8 (none cut short, at the end)
    bool highByte = false;      // a byte of 0x80 or more has been seen
    bool crlf = false;          // a CR LF pair has been seen (also split across two blocks)
    bool ended = false;         // a Ctrl-Z ended the text
    bool lastWasCr = false;     // the last byte seen was a CR
    bool byteOrderMark = false; // the text begins with U+FEFF
    bool ctrlZIsCharacter = false; // set before the first block: a Ctrl-Z is a character, not the end
    uint8_t markMatched = 0;    // bytes of the text's start that are the mark's
    uint8_t pending = 0;        // continuation bytes the open sequence still wants
    uint8_t opened = 0;         // bytes of it seen
    uint8_t nextLow = 0;        // the range its next byte must be in
    uint8_t nextHigh = 0;
};

// Takes the next block of the file. Once the text has ended or was found not
// to be UTF-8 the verdict is settled (scanSettled) and further blocks change
// nothing, so the caller may stop reading there.
void scanText(TextScan& scan, const uint8_t* bytes, size_t size);

// After the last block: a sequence still open makes the text invalid.
void finishScan(TextScan& scan);

inline bool scanSettled(const TextScan& scan) { return scan.ended || !scan.valid; }

// Valid UTF-8 with a byte of 0x80 or more: the text says it is UTF-8.
inline bool scanSaysUtf8(const TextScan& scan) { return scan.valid && scan.highByte; }

// The encoding a scanned text is read in. False in UTF-8 mode for a text that
// is not valid UTF-8: the caller refuses it (EILSEQ).
bool chooseReading(EncodingMode mode, const TextScan& scan, TextEncoding& reading);

// The encoding a text is written back in: the one it was read in; for a text
// that gave no hint (new, or ASCII only) in auto mode, the locale's
// (`localeUtf8`, from localeWritesUtf8); in UTF-8 mode always UTF-8.
TextEncoding chooseWriting(EncodingMode mode, const TextScan& scan, bool localeUtf8);

// The user's locale writes UTF-8: the character set of LC_CTYPE as the
// environment sets it (LC_ALL, LC_CTYPE, LANG) is UTF-8. Asked without
// changing the program's own locale.
bool localeWritesUtf8();

// The line ends a file keeps in the Unicode modes: CR LF when every LF has a
// CR before it; CR when it holds no LF and a CR (an old Mac file); else LF.
LineEnds lineEndsOf(const uint8_t* bytes, size_t size);

// Ctrl-Z: a text ends at its first one, as DOS wrote texts; what follows
// is no part of it (the editor keeps it as the file's tail).
constexpr uint8_t endOfText = 0x1A;

// U+FEFF in UTF-8, as a text may begin with it.
constexpr uint8_t utf8ByteOrderMark[] = {0xEF, 0xBB, 0xBF};
constexpr size_t utf8ByteOrderMarkSize = sizeof utf8ByteOrderMark;

// ---- Single characters --------------------------------------------------------


// How the printers' reading hands on a character beyond the set: this byte,
// then the character in three bytes of 7 bits each, the highest first, each
// with its high bit set, so that no text-mode reader takes one for a CR, LF
// or Ctrl-Z. Only a text the encodings decoded holds it.
constexpr uint8_t characterMark = 0x80;
constexpr size_t markedSize = 4;

inline void putMarkedCharacter(uint8_t* out, uint32_t c) {
    out[0] = characterMark;
    out[1] = static_cast<uint8_t>(0x80 | (c >> 14 & 0x7F));
    out[2] = static_cast<uint8_t>(0x80 | (c >> 7 & 0x7F));
    out[3] = static_cast<uint8_t>(0x80 | (c & 0x7F));
}

inline uint32_t markedCharacter(const uint8_t* p) {
    return static_cast<uint32_t>(p[1] & 0x7F) << 14 | static_cast<uint32_t>(p[2] & 0x7F) << 7 | (p[3] & 0x7Fu);
}

// The code of a character: of the GB2312 set, or of a user glyph's Private
// Use Area character.
enum class CodeKind : uint8_t {
    code,  // a two-byte code, in `code`
    none,  // none: the character is beyond the set
};

struct CharacterCode {
    CodeKind kind;
    HanziCode code;  // when kind is code
};

// The code of a character beyond ASCII (0x80..0x10FFFF, no surrogate).
CharacterCode codeOfCharacter(uint32_t character);

// The same for every character below U+10000 at once, for a reading loop that
// looks up each character itself: the code packed with the lead in the low
// byte and the trail in the high one (both 0x80 or more), 0 for none. Built
// at the first call.
constexpr uint32_t codedCharacters = 0x10000;
const uint16_t* characterCodes();

// The character a two-byte code is written as, 0 when it has none: a code of
// the GB2312 set, with leads 0xA9..0xAF taken as the
// symbols they show (lead - 8), and the user glyphs' characters.
uint32_t characterOfCode(uint8_t lead, uint8_t trail);

// True when the character reads to a code that writes back as itself.
bool characterComesBack(uint32_t character);

// Builds the code tables now, where the first conversion would otherwise
// build them: after it, no conversion allocates (a signal's rescue may write).
void buildCodeTables();

// "U+4F53": the name a message gives a character.
std::string characterName(uint32_t character);


// ---- Reading UTF-8 --------------------------------------------------------------

struct Utf8Sequence {
    int length;          // 2..4; 0: no UTF-8; -1: a good start, cut short
    uint32_t character;  // when length > 0
};

// The sequence at p, of which `size` bytes (at least 1) are there; p[0] is
// 0x80 or more. Overlong forms, surrogates and characters past U+10FFFF are
// no UTF-8.
Utf8Sequence readUtf8Sequence(const uint8_t* p, size_t size);

enum class DecodePurpose : uint8_t {
    print,  // the code of each character; one beyond the set marked (characterMark), counted in `marked`
    edit,   // stop at the first character that would not come back as itself
};

enum class DecodeStop : uint8_t {
    done,             // the block is used up (a sequence cut at its end is kept for the next)
    full,             // the next character does not fit in the room left
    invalid,          // no UTF-8 at `taken` (EILSEQ)
    unrepresentable,  // edit, with no own codes: `character`, at `taken` on `line`, would not come back
    noCodeLeft,       // edit: `character`, at `taken`, needs an own code and all are taken
};

struct OwnCodes;

// One stream of UTF-8 being read, block by block. Start from a new one.
struct Utf8Decoder {
    DecodePurpose purpose = DecodePurpose::print;
    uint64_t taken = 0;       // input bytes converted so far; where a stop happened
    uint64_t marked = 0;      // print: characters beyond the set, put as marked characters
    uint32_t line = 1;        // edit: the line of `taken`, from 1 (LF ends a line)
    uint32_t character = 0;   // edit: the character of an unrepresentable or noCodeLeft stop
    OwnCodes* own = nullptr;  // edit: where a character beyond the set takes a code of the text's own
                              // (text/own_codes.h); none: such a character stops the reading
    bool ended = false;       // a Ctrl-Z was met: from there on bytes pass unchanged
    bool begun = false;       // the stream's first character has been read
    bool markSkipped = false; // it was a byte-order mark, taken but not written
    bool lenient = false;     // GB18030 and Big5: a byte that is no character is kept as one (U+FFFD), not refused
    uint8_t carried = 0;      // bytes of a sequence cut at the end of the last block
    uint8_t carry[3] = {};
};

struct DecodeStep {
    size_t read;      // bytes of this block taken
    size_t written;   // bytes put in the room
    DecodeStop stop;  // why it stopped
};

// Room that always takes a whole block of `size` bytes: a two-byte character
// may become a marked one.
constexpr size_t decodedRoom(size_t size) { return 2 * size + markedSize; }

// Converts the block `bytes` into `out`, which has `room` bytes. After a
// stop other than done, call again with the rest of the block (`read` on):
// after full, with more room; invalid and unrepresentable stay as they are.
DecodeStep decodeUtf8(Utf8Decoder& decoder, const uint8_t* bytes, size_t size, uint8_t* out, size_t room);

// After the last block: invalid when the input ended inside a sequence.
DecodeStop finishDecode(Utf8Decoder& decoder);

// ---- Writing UTF-8 --------------------------------------------------------------


enum class EncodeStop : uint8_t {
    done,        // the block is used up (a lead byte at its end waits for its trail)
    full,        // the next character does not fit in the room left
    unwritable,  // the code at `taken`, on `line`, has no character
};

// One stream of GB2312 text being written as UTF-8. Start from a new one.
struct Utf8Encoder {
    LineEnds lineEnds = LineEnds::lf;
    uint64_t taken = 0;     // input bytes converted so far; where a stop happened
    uint32_t line = 1;      // the line of `taken`, from 1
    const OwnCodes* own = nullptr;  // the text's own codes, written as the bytes each keeps
    bool ended = false;     // a Ctrl-Z was met: from there on bytes pass unchanged
    bool carried = false;   // the last block ended with a lead byte, in `lead`
    uint8_t lead = 0;
};

struct EncodeStep {
    size_t read;
    size_t written;
    EncodeStop stop;
};

// Room that always takes a whole block of `size` bytes.
constexpr size_t encodedRoom(size_t size) { return 2 * size + 2; }

// Converts the block `bytes` of GB2312 text (a byte of 0x80 or more is a lead
// byte, the next one its trail, whatever it is) into `out`, `room` bytes.
EncodeStep encodeUtf8(Utf8Encoder& encoder, const uint8_t* bytes, size_t size, uint8_t* out, size_t room);

// After the last block: unwritable when the text ended with a lone lead byte.
EncodeStop finishEncode(Utf8Encoder& encoder);

// ---- GB18030 and Big5 -------------------------------------------------------------

// decodeUtf8's work for a GB18030 or Big5 text (text/multibyte_codec.cpp),
// with its decoder and its stops. It passes a Ctrl-Z as any ASCII byte.
DecodeStep decodeMultibyte(Utf8Decoder& decoder, TextEncoding encoding, const uint8_t* bytes, size_t size,
                           uint8_t* out, size_t room);

// encodeUtf8's work for GB18030 or Big5, over a whole text.
EncodeStep encodeMultibyte(Utf8Encoder& encoder, TextEncoding encoding, const uint8_t* bytes, size_t size,
                           uint8_t* out, size_t room);

struct WrittenForm;
// The bytes `character` (beyond ASCII) is written as in UTF-8, GB18030 or
// Big5; false when it has none there (and always in GB2312).
bool writtenForm(TextEncoding encoding, uint32_t character, WrittenForm& form);

// A text that is no UTF-8 shows it is GB18030: a lead byte 0x81..0xA0, a
// trail byte below 0xA1, a code of rows A8 or A9, or of the cells of rows
// A1..A7 that only GB18030 fills.
bool showsGb18030(const uint8_t* bytes, size_t size);
