#include "editor/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "editor/recovery.h"
#include "editor/safe_save.h"
#include "platform/write_all.h"

namespace {

constexpr uint8_t carriageReturn = 0x0D;
constexpr size_t chunkSize = 1 << 16;
// An ordinary file that says it is empty may still give bytes (the kernel's
// own files do); this much of such a file is read, and never more.
constexpr size_t unsizedFileBound = 1 << 20;

// Save's text before the tail: a mark of at most 4 bytes, every LF as CR LF,
// each two-byte code as a character of at most four bytes.
constexpr size_t composedRoom = 4 + encodedRoom(textCapacity);
static_assert(encodedRoom(textCapacity) >= 2 * static_cast<size_t>(textCapacity), "every LF may become CR LF");
uint8_t composed[composedRoom];

std::string named(const char* name, const std::string& why) { return std::string(name) + ": " + why; }


// A file that grows while it is read is not followed.
bool readWhole(int fd, off_t size, std::string& bytes) {
    const size_t bound = size > 0 ? static_cast<size_t>(size) : unsizedFileBound;
    bytes.clear();
    bytes.resize(size > 0 ? bound : chunkSize);
    size_t got = 0;
    while (got < bound) {
        if (got == bytes.size()) bytes.resize(std::min(bound, 2 * bytes.size()));
        ssize_t n = readSome(fd, bytes.data() + got, std::min(bytes.size() - got, bound - got));
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return true;
}

bool textByteIn(const uint8_t* p, size_t from, size_t end) {
    for (size_t i = from; i < end; ++i)
        if (p[i] != carriageReturn) return true;
    return false;
}

// Text mode over GB2312 bytes. Returns where the tail begins: after the last
// byte taken when the text did not fit (`tooLong`), else at the text's end.
size_t takeGb2312(TextBuffer& t, const uint8_t* p, size_t textBytes, bool& tooLong) {
    tooLong = false;
    size_t afterLast = 0;
    bool trailDue = false;  // the byte taken last was a lead byte: this one is its trail
    for (size_t i = 0; i < textBytes; ++i) {
        const uint8_t b = p[i];
        if (b == carriageReturn) continue;
        const size_t count = t.end - textStart;
        // A character that does not fit goes whole into the tail.
        if (count == textCapacity ||
            (count + 1 == textCapacity && !trailDue && isLeadByte(b) && textByteIn(p, i + 1, textBytes))) {
            tooLong = true;
            return afterLast;
        }
        t.bytes[t.end++] = b;
        trailDue = !trailDue && isLeadByte(b);
        afterLast = i + 1;
    }
    return textBytes;
}

// Text mode in UTF-8, GB18030 or Big5: a character beyond the set, a stray CR
// and a Ctrl-Z each become an own code, so no byte is lost. Returns the tail's
// start as takeGb2312 does; false with `why` for a text that is not valid.
bool takeUnicode(EditorState& editor, TextEncoding encoding, bool lenient, const uint8_t* p, size_t textBytes,
                 size_t& tailFrom, std::string& why) {
    TextBuffer& t = editor.text;
    Utf8Decoder decoder;
    decoder.purpose = DecodePurpose::edit;
    decoder.own = &editor.ownCodes;
    decoder.lenient = lenient;
    auto room = [&] { return static_cast<size_t>(textCapacity - (t.end - textStart)); };
    auto cut = [&](size_t at) {
        editor.fileTooLong = true;
        tailFrom = at;
        editor.byteOrderMark = decoder.markSkipped;
        return true;
    };
    auto invalid = [&] {
        why = "Invalid or incomplete multibyte or wide character";
        return false;
    };
    size_t at = 0;
    while (at < textBytes) {
        // Up to the next CR or Ctrl-Z: neither is ever part of a character.
        const uint8_t* stop = std::find_if(p + at, p + textBytes, [](uint8_t b) { return b == carriageReturn || b == endOfText; });
        const size_t end = static_cast<size_t>(stop - p);
        while (at < end) {
            DecodeStep step = encoding == TextEncoding::utf8
                                  ? decodeUtf8(decoder, p + at, end - at, t.bytes + t.end, room())
                                  : decodeMultibyte(decoder, encoding, p + at, end - at, t.bytes + t.end, room());
            t.end = static_cast<Position>(t.end + step.written);
            at += step.read;
            if (step.stop == DecodeStop::full || step.stop == DecodeStop::noCodeLeft) return cut(at);
            if (step.stop != DecodeStop::done) return invalid();
            break;  // the block is used up (a sequence cut short waits in the decoder)
        }
        // A sequence cut short: read leniently, its bytes are kept one by one.
        if (decoder.carried && !lenient) return invalid();
        for (size_t k = 0; k < decoder.carried; ++k) {
            HanziCode code;
            const uint8_t lone = decoder.carry[k];
            if (room() < 2 || !takeOwnCode(editor.ownCodes, 0xFFFD, {lone, 1}, code)) return cut(at - decoder.carried + k);
            t.bytes[t.end++] = code.lead;
            t.bytes[t.end++] = code.trail;
        }
        decoder.carried = 0;
        if (at == textBytes) break;
        decoder.begun = true;  // a byte-order mark after a CR or a Ctrl-Z is a character
        const uint8_t b = p[at];
        const bool lineEnd = b == carriageReturn && ((editor.lineEnds == LineEnds::crlf && at + 1 < textBytes && p[at + 1] == lineFeed) ||
                                                     editor.lineEnds == LineEnds::cr);
        if (room() < (lineEnd ? 1u : 2u)) return cut(at);
        if (lineEnd) {
            if (editor.lineEnds == LineEnds::cr) t.bytes[t.end++] = lineFeed;  // CR LF: the LF follows
        } else {
            HanziCode code;
            if (!takeOwnCode(editor.ownCodes, b == endOfText ? shownEndOfText : shownCarriageReturn, {b, 1}, code))
                return cut(at);
            t.bytes[t.end++] = code.lead;
            t.bytes[t.end++] = code.trail;
        }
        ++at;
    }
    if (finishDecode(decoder) != DecodeStop::done) return invalid();
    editor.byteOrderMark = decoder.markSkipped;
    editor.fileTooLong = false;
    tailFrom = textBytes;
    return true;
}


std::string unwritableReason(const ComposedText& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string code;
    for (int i = 0; i < text.codeBytes; ++i) {
        code += hex[text.code[i] >> 4];
        code += hex[text.code[i] & 15];
    }
    return "line " + std::to_string(text.line) + " holds the code " + code + ", which has no character";
}

}  // namespace

LoadOutcome loadTextFile(EditorState& editor, const char* name, EncodingMode mode) {
    LoadOutcome outcome;
    TextBuffer& t = editor.text;
    editor.fileTooLong = false;
    editor.fileTail.clear();
    editor.fileRead = false;
    TextScan scan;
    auto refuse = [&](const std::string& why) {
        t.end = textStart;
        editor.fileTail.clear();
        outcome.loaded = false;
        outcome.refusal = named(name, why);
        return outcome;
    };
    editor.readMode = mode;
    clearOwnCodes(editor.ownCodes);

    // Before opening: opening a FIFO waits for a writer, a device may act.
    struct stat info {};
    if (::stat(name, &info) == 0 && !S_ISREG(info.st_mode)) return refuse("Not a regular file");
    editor.loadedFile = identifyFile(name);
    int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A new text: UTF-8 with LF, unless the mode names its own encoding.
        editor.encoding = chooseWriting(mode, scan, true);
        editor.lineEnds = mode == EncodingMode::gb2312 ? LineEnds::crlf : LineEnds::lf;
        return outcome;  // an empty text
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return refuse("Not a regular file");
    }
    // Taken before the first byte is read: a write meanwhile shows at Save.
    editor.loadedFile = identifyFile(name, fd);
    std::string raw;
    const bool read = readWhole(fd, info.st_size, raw);
    const int readError = errno;
    ::close(fd);
    // Half a file, saved, would lose the rest.
    if (!read) return refuse(std::strerror(readError));
    editor.fileRead = true;

    const auto* p = reinterpret_cast<const uint8_t*>(raw.data());
    size_t textBytes = raw.size();
    TextEncoding reading = TextEncoding::gb2312;
    bool lenient = false;
    if (mode == EncodingMode::gb2312) {
        if (const void* ctrlZ = std::memchr(p, endOfText, raw.size())) textBytes = static_cast<const uint8_t*>(ctrlZ) - p;
    } else {
        // All of the file but a last Ctrl-Z; a file that is UTF-8 only up to
        // its first Ctrl-Z ends there, as it always did.
        TextScan whole;
        whole.ctrlZIsCharacter = true;
        const size_t body = raw.size() - (raw.size() > 0 && p[raw.size() - 1] == endOfText);
        const bool named = mode == EncodingMode::gb18030 || mode == EncodingMode::big5;
        if (!named) {
            scanText(whole, p, body);
            finishScan(whole);
        }
        if (named) {
            textBytes = body;
            chooseReading(mode, scan, reading);
        } else if (whole.valid && (whole.highByte || mode == EncodingMode::utf8)) {
            scan = whole;
            textBytes = body;
            reading = TextEncoding::utf8;
        } else {
            scanText(scan, p, raw.size());
            finishScan(scan);
            textBytes = scan.textBytes;
            if (!chooseReading(mode, scan, reading)) return refuse("Invalid or incomplete multibyte or wide character");
            // A sign of GB18030: read leniently, a stray byte kept as its own.
            if (reading == TextEncoding::gb2312 && showsGb18030(p, body)) {
                reading = TextEncoding::gb18030;
                lenient = true;
                textBytes = body;
            }
        }
    }

    size_t tailFrom = textBytes;
    if (reading != TextEncoding::gb2312) {
        editor.lineEnds = lineEndsOf(p, textBytes);
        std::string why;
        if (!takeUnicode(editor, reading, lenient, p, textBytes, tailFrom, why)) return refuse(why);
    } else {
        editor.lineEnds = scan.crlf || mode == EncodingMode::gb2312 ? LineEnds::crlf : LineEnds::lf;
        tailFrom = takeGb2312(t, p, textBytes, editor.fileTooLong);
        // A text that gave no hint is written as UTF-8, whatever is typed into it.
        if (mode == EncodingMode::automatic && !scan.highByte) reading = TextEncoding::utf8;
    }
    // Moved, not copied: the tail may be most of a large file.
    editor.fileTail = std::move(raw);
    editor.fileTail.erase(0, tailFrom);
    editor.heldText = t.end > textStart;
    editor.encoding = reading;
    // Built now so keeping the text on a signal never has to.
    if (editor.encoding == TextEncoding::utf8) buildCodeTables();
    return outcome;
}

void startUntitledText(EditorState& editor, EncodingMode mode) {
    const TextScan nothing;
    editor.encoding = chooseWriting(mode, nothing, mode == EncodingMode::automatic && localeWritesUtf8());
    editor.lineEnds = LineEnds::lf;
}

ComposedText composeText(const EditorState& editor) {
    const TextBuffer& t = editor.text;
    const uint8_t* p = t.bytes + textStart;
    const size_t n = t.end - textStart;
    ComposedText c{composed, 0, true, 0, {0, 0}, 0};
    if (editor.encoding != TextEncoding::gb2312) {
        static constexpr uint8_t gb18030Mark[] = {0x84, 0x31, 0x95, 0x33};
        size_t w = 0;
        if (editor.byteOrderMark && editor.encoding == TextEncoding::utf8) {
            std::memcpy(composed, utf8ByteOrderMark, utf8ByteOrderMarkSize);
            w = utf8ByteOrderMarkSize;
        } else if (editor.byteOrderMark && editor.encoding == TextEncoding::gb18030) {
            std::memcpy(composed, gb18030Mark, sizeof gb18030Mark);
            w = sizeof gb18030Mark;
        }
        Utf8Encoder encoder;
        encoder.lineEnds = editor.lineEnds;
        encoder.own = &editor.ownCodes;
        EncodeStep step = editor.encoding == TextEncoding::utf8
                              ? encodeUtf8(encoder, p, n, composed + w, composedRoom - w)
                              : encodeMultibyte(encoder, editor.encoding, p, n, composed + w, composedRoom - w);
        EncodeStop stop = step.stop == EncodeStop::done ? finishEncode(encoder) : step.stop;
        if (stop == EncodeStop::done) {
            c.size = w + step.written;
            return c;
        }
        c.asSaved = false;
        c.line = encoder.line;
        const size_t at = static_cast<size_t>(encoder.taken);
        c.codeBytes = at + 1 < n ? 2 : 1;
        c.code[0] = p[at];
        if (c.codeBytes == 2) c.code[1] = p[at + 1];
    }
    // GB2312 bytes as they are; GB2312 mode always writes CR LF (text mode).
    const bool crlf = editor.readMode == EncodingMode::gb2312 || editor.lineEnds == LineEnds::crlf;
    size_t w = 0;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == lineFeed && crlf) composed[w++] = carriageReturn;
        composed[w++] = p[i];
    }
    c.size = w;
    return c;
}

bool writeComposed(int fd, const void* what) {
    const auto* file = static_cast<const ComposedFile*>(what);
    const std::string& tail = file->editor.fileTail;
    return writeAll(fd, file->text.bytes, file->text.size) && writeAll(fd, tail.data(), tail.size());
}

SaveOutcome saveTextFile(EditorState& editor, const char* name) {
    SaveOutcome outcome;
    // Unchanged, the file is already what Save would write; GB2312 mode
    // still rewrites it in text mode, as it always did.
    const bool unchanged = editor.fileRead && !editor.modified && editor.readMode != EncodingMode::gb2312;
    if (unchanged || (editor.text.end <= textStart && !(editor.fileRead && editor.heldText))) {
        outcome.saved = true;
        return outcome;
    }
    prepareRecovery(name);
    const ComposedText text = composeText(editor);
    const ComposedFile written{text, editor};
    const FileContent content{writeComposed, &written, text.size + editor.fileTail.size()};
    // The file stays as it was; the whole text goes into the rescue.
    if (!text.asSaved)
        keepInRescue(name, content, unwritableReason(text), outcome);
    else
        saveSafely(name, content, &editor.loadedFile, outcome);
    // The file this save wrote is the one a next save may replace.
    if (outcome.saved && editor.loadedFile.known) editor.loadedFile = identifyFile(name);
    return outcome;
}
