// GB18030 and Big5, read into the suite's codes and written back. A code of
// the GB2312 set is itself in GB18030; every other character takes a code of
// the text's own (edit) or goes on marked (print), and an own code keeps the
// very bytes it was read from, so a text goes back byte for byte (Big5 reads
// ten pairs of codes as one character each: the bytes tell them apart).
#include "text/text_encoding.h"

#include <cstring>

#include "text/code_tables.h"
#include "text/own_codes.h"
#include "text/text_internal.h"

using namespace textDetail;

namespace {

constexpr uint8_t gb18030Mark[] = {0x84, 0x31, 0x95, 0x33};  // U+FEFF

struct Unit {
    int length;          // 1..4; 0: no character of the encoding; -1: cut short at the end
    uint32_t character;  // when length > 0
};

Unit readGb18030(const uint8_t* p, size_t n) {
    if (p[0] == 0x80 || p[0] == 0xFF) return {0, 0};
    if (n < 2) return {-1, 0};
    if (p[1] >= 0x30 && p[1] <= 0x39) {
        if (n < 4) return {-1, 0};
        uint32_t c = gb18030FourByteCharacter(gb18030FourByteNumber(p[0], p[1], p[2], p[3]));
        return c ? Unit{4, c} : Unit{0, 0};
    }
    uint32_t c = gb18030TwoByteCharacter(p[0], p[1]);
    return c ? Unit{2, c} : Unit{0, 0};
}

int big5TrailIndex(uint8_t trail) {
    if (trail >= 0x40 && trail <= 0x7E) return trail - 0x40;
    if (trail >= 0xA1 && trail <= 0xFE) return trail - 0x62;
    return -1;
}

uint32_t big5Character(uint8_t lead, uint8_t trail) {
    int index = big5TrailIndex(trail);
    if (lead < 0xA1 || lead > 0xF9 || index < 0) return 0;
    return big5TwoByte[(lead - 0xA1) * big5Trails + index];
}

Unit readBig5(const uint8_t* p, size_t n) {
    if (p[0] < 0xA1 || p[0] > 0xF9) return {0, 0};
    if (n < 2) return {-1, 0};
    uint32_t c = big5Character(p[0], p[1]);
    return c ? Unit{2, c} : Unit{0, 0};
}

// The Big5 code of each character of the plane, the first in the table where
// two codes read as one; 0 for none. Built at the first use.
const uint16_t* big5Codes() {
    static const uint16_t* const codes = [] {
        auto* table = new uint16_t[planeSize]();
        for (int lead = big5Leads - 1; lead >= 0; --lead)
            for (int trail = big5Trails - 1; trail >= 0; --trail) {
                uint32_t c = big5TwoByte[lead * big5Trails + trail];
                int trailByte = trail < 0x3F ? 0x40 + trail : 0x62 + trail;
                if (c) table[c] = static_cast<uint16_t>((0xA1 + lead) << 8 | trailByte);
            }
        return table;
    }();
    return codes;
}

bool isUserGlyph(uint8_t lead, uint8_t trail) {
    return lead >= firstUserRow && lead <= lastUserRow && trail >= firstCell && trail <= lastCell;
}

// The code of the set (or a user glyph's) a unit is held as, 0 for none. The
// editor takes one only where it writes back as the unit's own bytes.
uint16_t setCodeOf(TextEncoding encoding, const uint8_t* p, const Unit& u, bool writtenBack) {
    if (encoding == TextEncoding::gb18030)
        return u.length == 2 && (inGb2312Set(p[0], p[1]) || isUserGlyph(p[0], p[1])) ? packCode(p[0], p[1]) : 0;
    uint16_t code = entryOf(tables(), u.character);
    if (code < lowestCode || (writtenBack && big5Codes()[u.character] != (p[0] << 8 | p[1]))) return 0;
    return code;
}

// Puts the unit `u` whose bytes are at `at`; false on a stop, said in `stop`.
bool putUnit(Utf8Decoder& d, TextEncoding encoding, const uint8_t* at, Unit u, uint8_t* out, size_t room, size_t& w,
             DecodeStop& stop) {
    if (u.length <= 0) {
        if (!d.lenient) {
            stop = DecodeStop::invalid;
            return false;
        }
        u = {1, 0xFFFD};  // a byte that is no character: kept as it was
    }
    if (!d.begun) {
        d.begun = true;
        if (encoding == TextEncoding::gb18030 && u.length == 4 && std::memcmp(at, gb18030Mark, 4) == 0) {
            d.markSkipped = true;
            return true;
        }
    }
    if (uint16_t code = setCodeOf(encoding, at, u, d.purpose == DecodePurpose::edit)) {
        if (room - w < 2) return stop = DecodeStop::full, false;
        out[w++] = static_cast<uint8_t>(code);
        out[w++] = static_cast<uint8_t>(code >> 8);
        return true;
    }
    if (d.purpose == DecodePurpose::print) {
        if (room - w < markedSize) return stop = DecodeStop::full, false;
        putMarkedCharacter(out + w, u.character);
        w += markedSize;
        ++d.marked;
        return true;
    }
    if (room - w < 2) return stop = DecodeStop::full, false;
    uint32_t form = 0;
    for (int k = 0; k < u.length; ++k) form |= static_cast<uint32_t>(at[k]) << (8 * k);
    HanziCode code;
    if (!d.own || !takeOwnCode(*d.own, u.character, {form, static_cast<uint8_t>(u.length)}, code)) {
        d.character = u.character;
        stop = d.own ? DecodeStop::noCodeLeft : DecodeStop::unrepresentable;
        return false;
    }
    out[w++] = code.lead;
    out[w++] = code.trail;
    return true;
}

}  // namespace

DecodeStep decodeMultibyte(Utf8Decoder& d, TextEncoding encoding, const uint8_t* p, size_t n, uint8_t* out,
                           size_t room) {
    size_t i = 0, w = 0, counted = 0;  // bytes of the block read; of them, those already in d.taken
    DecodeStep step{0, 0, DecodeStop::done};
    auto finish = [&](DecodeStop stop) {
        d.taken += i - counted;
        return DecodeStep{i, w, stop};
    };
    auto put = [&](const uint8_t* at, Unit u) { return putUnit(d, encoding, at, u, out, room, w, step.stop); };
    auto read = [&](const uint8_t* at, size_t size) {
        return encoding == TextEncoding::gb18030 ? readGb18030(at, size) : readBig5(at, size);
    };

    // A unit cut at the end of the last block, completed from this one.
    while (d.carried) {
        uint8_t joined[8];
        std::memcpy(joined, d.carry, d.carried);
        const size_t added = std::min<size_t>(n, 4 - d.carried);
        copyBytes(joined + d.carried, p, added);
        const Unit u = read(joined, d.carried + added);
        if (u.length < 0) {  // still short: the whole block joins it
            copyBytes(d.carry + d.carried, p, n);
            d.carried = static_cast<uint8_t>(d.carried + n);
            return {n, w, DecodeStop::done};
        }
        if (!put(joined, u)) return {0, w, step.stop};
        const size_t length = u.length > 0 ? static_cast<size_t>(u.length) : 1;
        d.taken += length;
        if (length >= d.carried) {
            i = counted = length - d.carried;
            d.carried = 0;
        } else {  // a lone byte kept: the rest of the carry is read again
            std::memmove(d.carry, d.carry + length, d.carried - length);
            d.carried = static_cast<uint8_t>(d.carried - length);
        }
    }
    while (i < n) {
        const uint8_t b = p[i];
        if (b < 0x80) {
            if (w == room) return finish(DecodeStop::full);
            out[w++] = b;
            ++i;
            d.begun = true;  // a byte-order mark comes first or not at all
            continue;
        }
        const Unit u = read(p + i, n - i);
        if (u.length < 0) {
            d.carried = static_cast<uint8_t>(n - i);
            std::memcpy(d.carry, p + i, d.carried);
            DecodeStep done = finish(DecodeStop::done);
            done.read = n;
            return done;
        }
        if (!put(p + i, u)) return finish(step.stop);
        i += u.length > 0 ? static_cast<size_t>(u.length) : 1;
    }
    return finish(DecodeStop::done);
}

bool writtenForm(TextEncoding encoding, uint32_t character, WrittenForm& form) {
    if (character < 0x80 || character > lastCharacter || (character >= 0xD800 && character < 0xE000)) return false;
    if (encoding == TextEncoding::utf8) {
        const uint32_t packed = packUtf8(character);
        form = {packed, static_cast<uint8_t>(packedLength(packed))};
        return true;
    }
    if (encoding == TextEncoding::gb2312) return false;
    if (encoding == TextEncoding::big5) {
        uint16_t code = character < planeSize ? big5Codes()[character] : 0;
        form = {static_cast<uint32_t>(code >> 8 | (code & 0xFF) << 8), 2};
        return code != 0;
    }
    // GB18030 holds every character: the two-byte codes first, then the
    // four-byte ones of the plane, then those past it.
    static const uint16_t* const twoByte = [] {
        auto* table = new uint16_t[planeSize]();
        for (int lead = 0; lead < gb18030Leads; ++lead)
            for (int trail = 0; trail < gb18030Trails; ++trail) {
                uint32_t c = gb18030TwoByte[lead * gb18030Trails + trail];
                int trailByte = trail < 0x3F ? 0x40 + trail : 0x41 + trail;
                if (c && c < planeSize) table[c] = static_cast<uint16_t>((0x81 + lead) << 8 | trailByte);
            }
        return table;
    }();
    auto fourByte = [&](int64_t number) {
        uint8_t b[4];
        b[3] = static_cast<uint8_t>(0x30 + number % 10), number /= 10;
        b[2] = static_cast<uint8_t>(0x81 + number % 126), number /= 126;
        b[1] = static_cast<uint8_t>(0x30 + number % 10), number /= 10;
        b[0] = static_cast<uint8_t>(0x81 + number);
        form = {static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16) | static_cast<uint32_t>(b[3]) << 24, 4};
        return true;
    };
    if (character >= planeSize) return character <= lastCharacter && fourByte(gb18030FirstFarNumber + (character - planeSize));
    if (uint16_t code = twoByte[character]) {
        form = {static_cast<uint32_t>(code >> 8 | (code & 0xFF) << 8), 2};
        return true;
    }
    for (size_t k = 0; k < gb18030FourByteRunCount; ++k) {
        const uint32_t* run = &gb18030FourByteRuns[3 * k];
        if (character >= run[1] && character < run[1] + run[2]) return fourByte(run[0] + (character - run[1]));
    }
    return false;
}

EncodeStep encodeMultibyte(Utf8Encoder& e, TextEncoding encoding, const uint8_t* p, size_t n, uint8_t* out,
                           size_t room) {
    size_t i = 0, w = 0;
    auto finish = [&](EncodeStop stop) {
        e.taken += i;
        e.line += static_cast<uint32_t>(countLines(p, i));
        return EncodeStep{i, w, stop};
    };
    while (i < n) {
        const uint8_t b = p[i];
        if (b < 0x80) {
            const bool expand = b == lineFeed && e.lineEnds == LineEnds::crlf;
            if (room - w < (expand ? 2u : 1u)) return finish(EncodeStop::full);
            if (expand) out[w++] = carriageReturn;
            out[w++] = b == lineFeed && e.lineEnds == LineEnds::cr ? carriageReturn : b;
            ++i;
            continue;
        }
        if (i + 1 == n) return finish(EncodeStop::unwritable);  // a lone lead at the end
        const uint8_t trail = p[i + 1];
        WrittenForm form{0, 0};
        int own = e.own ? ownCodeIndex(*e.own, b, trail) : -1;
        if (own >= 0) {
            form = e.own->form[own];
        } else if (encoding == TextEncoding::gb18030 && (inGb2312Set(b, trail) || isUserGlyph(b, trail))) {
            form = {static_cast<uint32_t>(b | trail << 8), 2};
        } else if (uint32_t c = characterOfCode(b, trail); c == 0 || !writtenForm(encoding, c, form)) {
            return finish(EncodeStop::unwritable);
        }
        if (room - w < form.length) return finish(EncodeStop::full);
        for (int k = 0; k < form.length; ++k) out[w++] = static_cast<uint8_t>(form.bytes >> (8 * k));
        i += 2;
    }
    return finish(EncodeStop::done);
}

bool showsGb18030(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const uint8_t lead = p[i];
        if (lead < 0x80) continue;
        const Unit u = readGb18030(p + i, n - i);
        if (u.length <= 0) continue;  // no GB18030 here: no sign of it either
        const uint8_t trail = p[i + 1];
        if (u.length == 4 || lead <= 0xA0 || trail < firstCell || lead == 0xA8 || lead == 0xA9) return true;
        if (lead <= 0xA7 && !inGb2312Set(lead, trail)) return true;
        i += 1;
    }
    return false;
}
