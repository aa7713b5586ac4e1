#include "print/text_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/write_all.h"
#include "print/read_ahead.h"

namespace {

static_assert(sizeof TextInput::bytes == decodedRoom(TextInput::capacity),
              "a block of UTF-8 always fits the text buffer once converted");

void fail(InputFault& fault, int error, std::string where = {}) {
    fault.error = error != 0 ? error : EIO;
    fault.where = std::move(where);
}

// The folder of the spool: $TMPDIR, else /tmp.
std::string spoolFolder() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
}

// An unnamed file in the spool's folder, gone once it is closed, however the
// program ends. Where the file system cannot make one, a named file removed
// at once. -1 with errno set when neither can be made.
int openSpool() {
    const std::string folder = spoolFolder();
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
    std::string name = folder + "/.hz-spool-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

// Moves the bytes held in `raw` to the end of the spool, which is made the
// first time.
bool spoolHeld(TextInput& in, InputFault& fault) {
    if (in.held == 0) return true;
    if (in.spool < 0) in.spool = openSpool();
    if (in.spool < 0 || !writeAll(in.spool, in.raw, in.held)) {
        fail(fault, errno, spoolFolder());
        return false;
    }
    in.held = 0;
    return true;
}

// The block in which UTF-8 was ruled out decides between GB18030 and byte
// for byte: its text (up to a Ctrl-Z) shows a sign of GB18030 or not.
void noteGb18030Sign(TextInput& in, const uint8_t* bytes, size_t size) {
    if (const void* z = std::memchr(bytes, endOfText, size)) size = static_cast<size_t>(static_cast<const uint8_t*>(z) - bytes);
    in.gb18030Sign = showsGb18030(bytes, size);
}

// The bytes of an ordinary file from `place` to its end; 0 for an input
// that cannot seek.
int64_t bytesFrom(const TextInput& in, off_t place) {
    struct stat file;
    return in.seekable && ::fstat(in.fd, &file) == 0 ? file.st_size - place : 0;
}

// Reads on from where the input stands, scanning into `in.scan`, until the
// scan is settled or the input ends. `size` bytes at `current`, already
// scanned, were read just before (none at the start). Afterwards the input
// is read again from the start of `current`: an ordinary file seeks back,
// any other keeps what it read, in `raw` while it fits, else in the spool.
bool lookAhead(TextInput& in, const uint8_t* current, size_t size, InputFault& fault) {
    off_t from = 0;
    if (in.seekable) {
        from = ::lseek(in.fd, 0, SEEK_CUR);
        if (from < 0) {
            fail(fault, errno);
            return false;
        }
        from -= static_cast<off_t>(size);
    } else if (size > 0) {
        std::memmove(in.raw, current, size);
        in.held = size;
    }
    const uint8_t* last = nullptr;  // the last block scanned, for a text found no UTF-8 only at its end
    size_t lastSize = 0;
    // A long ordinary file is read on a second thread while this one scans.
    const off_t start = from + static_cast<off_t>(size);
    ReadAhead reader(in.fd, start, bytesFrom(in, start), 1 + ReadAhead::readers);
    while (!scanSettled(in.scan)) {
        const uint8_t* to;
        ssize_t got;
        if (reader.running()) {
            const ReadBlock& block = reader.next();
            to = block.bytes();
            got = static_cast<ssize_t>(block.size);
            if (block.error != 0) {
                errno = block.error;
                got = -1;
            }
        } else {
            uint8_t* into = in.raw;
            size_t room = TextInput::capacity;
            if (!in.seekable) {
                if (in.held == TextInput::capacity && !spoolHeld(in, fault)) return false;
                into += in.held;
                room -= in.held;
            }
            to = into;
            got = readSome(in.fd, into, room);
        }
        if (got < 0) {
            fail(fault, errno);
            return false;
        }
        if (got == 0) {
            in.fdEnded = true;
            break;
        }
        scanText(in.scan, to, static_cast<size_t>(got));
        if (!in.scan.valid) noteGb18030Sign(in, to, static_cast<size_t>(got));
        last = to;
        lastSize = static_cast<size_t>(got);
        if (!in.seekable) in.held += static_cast<size_t>(got);
    }
    const bool wasValid = in.scan.valid;
    finishScan(in.scan);
    if (wasValid && !in.scan.valid && in.scan.highByte) {
        if (last != nullptr) noteGb18030Sign(in, last, lastSize);
        else if (size > 0) noteGb18030Sign(in, current, size);
    }
    if (in.seekable) {
        if (::lseek(in.fd, from, SEEK_SET) < 0) {
            fail(fault, errno);
            return false;
        }
        in.fdEnded = false;
    } else if (in.spool >= 0) {
        if (!spoolHeld(in, fault)) return false;
        if (::lseek(in.spool, 0, SEEK_SET) < 0) {
            fail(fault, errno, spoolFolder());
            return false;
        }
    }
    return true;
}

// Reads on in the encoding the scan found. A text with no byte of 0x80 or
// more is its own GB2312 form, whatever the mode. No UTF-8 with a sign of
// GB18030 (auto only) is read as GB18030, a byte that is none printed as U+FFFD.
void startReading(TextInput& in) {
    in.utf8 = scanSaysUtf8(in.scan);
    in.rawUtf8 = in.utf8;
    if (!in.utf8 && in.gb18030Sign) {
        in.reading = TextEncoding::gb18030;
        in.decoder.lenient = true;
        in.utf8 = true;
    }
}

// The next bytes of the input into `to` (room for a whole block): those the
// look ahead kept first, then the file. 0 at the end, -1 with errno set when a
// read fails.
ssize_t readRaw(TextInput& in, uint8_t* to) {
    if (in.held > 0) {
        // Only the look ahead fills `raw` this way, always from its start.
        const size_t n = in.held;
        in.held = 0;
        if (to != in.raw) std::memcpy(to, in.raw, n);
        return static_cast<ssize_t>(n);
    }
    if (in.spool >= 0) {
        ssize_t got = readSome(in.spool, to, TextInput::capacity);
        if (got != 0) return got;
        ::close(in.spool);
        in.spool = -1;
    }
    if (in.fdEnded) return 0;
    return readSome(in.fd, to, TextInput::capacity);
}

// The next block of a GB18030 or Big5 text, converted into `bytes`; its
// size in `size`. False at the end of the input. Read leniently, a block
// always converts whole: a byte that is no character prints as U+FFFD.
bool readConverted(TextInput& in, size_t& size) {
    assert(in.decoder.lenient);
    ssize_t got = readRaw(in, in.raw);
    if (got <= 0) {
        if (got < 0) fail(in.fault, errno);
        in.decoder.carried = 0;  // a lead byte at the end prints nothing
        return false;
    }
    const DecodeStep step =
        decodeMultibyte(in.decoder, in.reading, in.raw, static_cast<size_t>(got), in.bytes, sizeof in.bytes);
    assert(step.stop == DecodeStop::done);
    size = step.written;
    return true;
}

// Whether any of the `size` bytes is 0x80 or more: 64 at a time, the ASCII
// blocks of a text whose encoding is still open cost next to nothing.
bool holdsHighByte(const uint8_t* bytes, size_t size) {
    using Bytes16 = uint8_t __attribute__((vector_size(16)));  // the machine's vectors where it has them
    Bytes16 seen = {};
    size_t i = 0;
    for (; i + 4 * sizeof seen <= size; i += 4 * sizeof seen) {
        Bytes16 v[4];
        std::memcpy(v, bytes + i, sizeof v);
        seen |= v[0] | v[1] | v[2] | v[3];
    }
    uint8_t all = 0;
    for (size_t k = 0; k < sizeof seen; ++k) all |= seen[k];
    for (; i < size; ++i) all |= bytes[i];
    return (all & 0x80) != 0;
}

// Takes the block of `size` bytes just read into `bytes` while the encoding
// is open. True when it is to be printed as it is; false when the input is to
// be read again from it, in the encoding the look ahead found (or not at all,
// after a fault).
bool decideAt(TextInput& in, size_t size) {
    // ASCII so far: the same bytes in either encoding, and no sequence is
    // open at the block's end, so the scan may begin at any later block. The
    // decoder then starts inside the text, where a U+FEFF is a character
    // like any other, not a byte-order mark.
    if (!holdsHighByte(in.bytes, size)) {
        in.decoder.begun = true;
        return true;
    }
    // A block with a byte of 0x80 or more settles the encoding, whatever it
    // turns out to be.
    scanText(in.scan, in.bytes, size);
    in.deciding = false;
    // The bytes of 0x80 or more come after a Ctrl-Z, which ends the text as
    // ASCII.
    if (!in.scan.highByte) return true;
    if (scanSettled(in.scan) && !in.scan.valid) {
        // No UTF-8, seen in this block: as it is, unless it shows GB18030.
        noteGb18030Sign(in, in.bytes, size);
        if (!in.gb18030Sign) return true;
    }
    if (lookAhead(in, in.bytes, size, in.fault)) startReading(in);
    else in.ended = true;
    return false;
}

// Drops every CR of bytes[0, size), a run between two CRs at a time; returns
// the bytes left.
size_t dropCarriageReturns(uint8_t* bytes, size_t size) {
    auto* end = bytes + size;
    auto* cr = static_cast<uint8_t*>(std::memchr(bytes, '\r', size));
    if (cr == nullptr) return size;
    uint8_t* to = cr;
    for (uint8_t* from = cr + 1; from < end;) {
        auto* next = static_cast<uint8_t*>(std::memchr(from, '\r', static_cast<size_t>(end - from)));
        uint8_t* runEnd = next != nullptr ? next : end;
        std::memmove(to, from, static_cast<size_t>(runEnd - from));
        to += runEnd - from;
        from = runEnd + 1;
    }
    return static_cast<size_t>(to - bytes);
}

}  // namespace

bool openTextInput(TextInput& in, const char* name) {
    in.fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (in.fd < 0) return false;
    struct stat info {};
    if (::fstat(in.fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(in.fd);
        in.fd = -1;
        errno = EISDIR;
        return false;
    }
    return true;
}

bool beginTextInput(TextInput& in, EncodingMode mode, bool beforeOutput, InputFault& fault) {
    in.spool = -1;
    in.held = 0;
    in.fdEnded = in.seekable = in.deciding = in.utf8 = in.rawUtf8 = false;
    in.next = in.end = 0;
    in.ended = in.gb18030Sign = false;
    in.fault = InputFault{};
    in.scan = TextScan{};
    in.decoder = Utf8Decoder{};
    in.reading = TextEncoding::utf8;
    if (mode == EncodingMode::gb2312) return true;
    if (mode == EncodingMode::gb18030 || mode == EncodingMode::big5) {
        // Read as it comes, with no look ahead: a byte that is no character
        // prints as U+FFFD.
        chooseReading(mode, in.scan, in.reading);
        in.decoder.lenient = true;
        in.utf8 = true;
        return true;
    }

    struct stat info {};
    in.seekable = ::fstat(in.fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode));
    // An input that cannot seek is looked ahead at once, so that a spool
    // that fails (a full $TMPDIR) fails before the output is emptied.
    if (mode == EncodingMode::automatic && !beforeOutput && in.seekable) {
        in.deciding = true;
        return true;
    }
    if (!lookAhead(in, nullptr, 0, fault)) return false;
    TextEncoding reading;
    if (!chooseReading(mode, in.scan, reading)) {
        fault.error = EILSEQ;
        return false;
    }
    if (mode != EncodingMode::automatic) in.gb18030Sign = false;  // only auto guesses GB18030
    startReading(in);
    return true;
}

bool refillTextInput(TextInput& in) {
    while (!in.ended) {
        size_t size = 0;
        if (in.rawUtf8) {
            refillUtf8Text(in, nullptr);
            if (in.next < in.end) return true;
            continue;
        }
        if (in.utf8) {
            if (!readConverted(in, size)) {
                in.ended = true;
                break;
            }
        } else {
            ssize_t got = readRaw(in, in.bytes);
            if (got <= 0) {
                if (got < 0) fail(in.fault, errno);
                in.ended = true;
                break;
            }
            size = static_cast<size_t>(got);
            if (in.deciding && !decideAt(in, size)) continue;  // read again from this block, or ended
        }
        // A Ctrl-Z ends the text: nothing after it is read.
        if (const void* z = std::memchr(in.bytes, endOfText, size)) {
            size = static_cast<size_t>(static_cast<const uint8_t*>(z) - in.bytes);
            in.ended = true;
        }
        size = dropCarriageReturns(in.bytes, size);
        if (size > 0) {
            in.next = 0;
            in.end = size;
            return true;
        }
    }
    return false;
}

namespace {

// refillUtf8Text's next block from the read ahead: the kept bytes go just
// before it, in its room, and it is handed out where it lies.
void takeBlockAhead(TextInput& in, const uint8_t* keep, size_t kept) {
    uint8_t cut[ReadBlock::room];
    if (kept > 0) std::memcpy(cut, keep, kept);  // the block they are in goes back now
    ReadBlock& block = in.ahead->next();
    if (block.size == 0) {
        if (block.error != 0) fail(in.fault, block.error);
        in.ended = true;
        std::memcpy(in.bytes, cut, kept);
        in.window = in.bytes;
    } else {
        in.window = block.space + ReadBlock::room - kept;
        std::memcpy(in.window, cut, kept);
    }
    in.next = 0;
    in.end = kept + block.size;
}

}  // namespace

void refillUtf8Text(TextInput& in, const uint8_t* keep) {
    const size_t kept = keep != nullptr ? static_cast<size_t>(in.window + in.end - keep) : 0;
    static_assert(sizeof TextInput::bytes >= 3 + TextInput::capacity + 4,
                  "a kept character, a block and the zeros after it fit");
    static_assert(ReadBlock::room >= 4, "a kept character fits before a block read ahead, the zeros after it");
    assert(kept <= 3);  // less than the longest sequence
    if (in.ahead != nullptr && !in.ended) {
        takeBlockAhead(in, keep, kept);
    } else {
        if (kept > 0) std::memmove(in.bytes, keep, kept);
        in.window = in.bytes;
        in.next = 0;
        in.end = kept;
        if (!in.ended) {
            ssize_t got = readRaw(in, in.bytes + kept);
            if (got < 0) fail(in.fault, errno);
            if (got <= 0) in.ended = true;
            else in.end += static_cast<size_t>(got);
        }
    }
    if (!in.decoder.begun && in.end > 0) {
        // Only a text's very first bytes can be its byte-order mark; a block
        // holds at least those three unless the text is shorter.
        in.decoder.begun = true;
        if (in.end >= utf8ByteOrderMarkSize && std::memcmp(in.window, utf8ByteOrderMark, utf8ByteOrderMarkSize) == 0)
            in.next = utf8ByteOrderMarkSize;
    }
    std::memset(in.window + in.end, 0, 4);
}

bool restOfUtf8Text(const TextInput& in, int64_t& from, int64_t& size) {
    if (!in.rawUtf8 || !in.seekable || in.held > 0 || in.spool >= 0 || in.fdEnded || in.ended) return false;
    from = ::lseek(in.fd, 0, SEEK_CUR);
    size = from >= 0 ? bytesFrom(in, static_cast<off_t>(from)) : 0;
    return size > 0;
}

void noteTextNotUtf8(TextInput& in) {
    if (in.fault.error == 0) fail(in.fault, EILSEQ);
    in.ended = true;
}

void closeTextInput(TextInput& in) {
    if (in.spool >= 0) ::close(in.spool);
    if (in.fd >= 0) ::close(in.fd);
    in.spool = in.fd = -1;
}
