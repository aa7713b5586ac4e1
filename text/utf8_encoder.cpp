/*
 * Turns blocks of one- and two-byte codes into UTF-8. The Utf8Encoder keeps what must outlive a
 * block: a lead byte still waiting for its trail, the counts of bytes and lines taken, and whether
 * the end-of-text byte has passed. encodeUtf8 takes ASCII eight bytes at a time where it can, then
 * single bytes, then pairs, which fall back on putCharacter. Each step reports what it read and
 * wrote, and finishEncode judges what is left after the last block.
 */
#include "text/text_encoding.h"

#include <cstring>

#include "text/code_tables.h"
#include "text/own_codes.h"
#include "text/text_internal.h"

using namespace textDetail;

namespace {

// Puts the character of (lead, trail), or what an own code keeps; false on a
// stop, said in `stop`.
bool putCharacter(const Utf8Encoder& e, uint8_t lead, uint8_t trail, uint8_t* out, size_t room, size_t& w,
                  EncodeStop& stop) {
    uint32_t packed = writingOf(tables(), lead, trail, nullptr);
    size_t length = packed ? packedLength(packed) : 0;
    // Own codes are tried only when the tables have no writing, so they cannot replace a table
    // character.
    if (packed == 0 && e.own) {
        int k = ownCodeIndex(*e.own, lead, trail);
        if (k >= 0) {
            packed = e.own->form[k].bytes;
            length = e.own->form[k].length;
        }
    }
    if (length == 0) {
        stop = EncodeStop::unwritable;
        return false;
    }
    if (room - w < length) {
        stop = EncodeStop::full;
        return false;
    }
    // The low byte goes first: 0x89B1E6 with length 3 is written as E6 B1 89.
    for (size_t k = 0; k < length; ++k) out[w + k] = static_cast<uint8_t>(packed >> (8 * k));
    w += length;
    return true;
}

}  // namespace

EncodeStep encodeUtf8(Utf8Encoder& e, const uint8_t* p, size_t n, uint8_t* out, size_t room) {
    if (e.ended) {
        size_t k = std::min(n, room);
        copyBytes(out, p, k);
        e.taken += k;
        return {k, k, k < n ? EncodeStop::full : EncodeStop::done};
    }
    const CodeTables* t = nullptr;  // built at the first character beyond ASCII
    const bool crlf = e.lineEnds == LineEnds::crlf;
    const bool lineFeedChanges = e.lineEnds != LineEnds::lf;
    EncodeStop stop = EncodeStop::done;
    size_t i = 0, w = 0;
    size_t fromBefore = 0;  // bytes taken from before this block: a carried lead byte

    auto put = [&](uint8_t leadByte, uint8_t trail) { return putCharacter(e, leadByte, trail, out, room, w, stop); };
    auto finish = [&](size_t read) {
        e.taken += fromBefore + i;
        e.line += static_cast<uint32_t>(countLines(p, i));
        return EncodeStep{read, w, stop};
    };

    if (e.carried) {
        if (n == 0) return {0, 0, EncodeStop::done};
        // On a stop the lead stays carried and no byte counts as read, so the same block can be
        // offered again.
        if (!put(e.lead, p[0])) return {0, w, stop};
        e.carried = false;
        fromBefore = 1;
        i = 1;
    }
    while (i < n) {
        if (n - i >= 8 && room - w >= 8) {
            uint64_t x = load64(p + i);
            // The end of the text, and line feeds that must change, need the byte-by-byte path
            // below.
            if ((x & highBits) == 0 && !holdsByte(x, endOfText) && !(lineFeedChanges && holdsByte(x, lineFeed))) {
                store64(out + w, x);
                i += 8;
                w += 8;
                continue;
            }
        }
        uint8_t b = p[i];
        if (b < 0x80) {
            bool expand = b == lineFeed && crlf;
            // A CR LF pair needs room for both bytes before either is written; with one byte left,
            // the line feed stays unread.
            if (room - w < (expand ? 2u : 1u)) {
                stop = EncodeStop::full;
                return finish(i);
            }
            if (expand) out[w++] = carriageReturn;
            out[w++] = b == lineFeed && e.lineEnds == LineEnds::cr ? carriageReturn : b;
            ++i;
            if (b == endOfText) {
                // What follows the end of the text passes as it is.
                size_t k = std::min(n - i, room - w);
                std::memcpy(out + w, p + i, k);
                e.taken += fromBefore + i + k;
                e.line += static_cast<uint32_t>(countLines(p, i));
                e.ended = true;
                w += k;
                return {i + k, w, i + k < n ? EncodeStop::full : EncodeStop::done};
            }
            continue;
        }
        if (i + 1 == n) {
            e.carried = true;
            e.lead = b;
            return finish(n);  // the lead is read, but taken with its trail
        }
        if constexpr (std::endian::native == std::endian::little) {
            if (room - w >= 4) {
                if (!t) t = &tables();
                uint32_t packed = writingOf(*t, b, p[i + 1], nullptr);
                if (packed) {
                    // On a little-endian machine the low byte lands first, as in putCharacter.
                    // After a 3-byte character the fourth byte lies past w, where the next write
                    // covers it.
                    std::memcpy(out + w, &packed, 4);  // room for 4; only its length counts
                    w += packedLength(packed);
                    i += 2;
                    continue;
                }
            }
        }
        if (!put(b, p[i + 1])) return finish(i);
        i += 2;
    }
    return finish(i);
}

// A lead still carried when the input ends has no trail to complete it.
EncodeStop finishEncode(Utf8Encoder& encoder) {
    return encoder.carried && !encoder.ended ? EncodeStop::unwritable : EncodeStop::done;
}
