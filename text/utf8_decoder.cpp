/*
 * Turns UTF-8 arriving in blocks into the two-byte codes of the shared tables, with ASCII copied
 * as it is. Each call reads from one block and writes into one output buffer; the decoder object
 * carries over a sequence cut at a block's end, the byte position and whether a Ctrl-Z has ended
 * the text. When a call stops early, the caller goes on from the bytes reported as read.
 * finishDecode comes after the last block, since only then is a carried sequence known to be
 * truncated.
 */
#include "text/text_encoding.h"

#include <cstring>

#include "text/code_tables.h"
#include "text/text_internal.h"

using namespace textDetail;

namespace {

// For editing, a character whose code does not convert back to it stops the decoding; for
// printing, one without a code becomes the blank code and is counted. `taken` leaves carried bytes
// out until their character is accepted, so at an invalid or unrepresentable stop it is the stream
// offset of that character's first byte, even if an earlier block held it.
template <DecodePurpose purpose>
DecodeStep decodeText(Utf8Decoder& d, const uint8_t* p, size_t n, uint8_t* out, size_t room) {
    DecodeStep step{0, 0, DecodeStop::done};
    // After a Ctrl-Z the bytes are no longer text: they are copied without decoding, and their
    // line feeds are not counted.
    if (d.ended) {
        size_t k = std::min(n, room);
        copyBytes(out, p, k);
        d.taken += k;
        return {k, k, k < n ? DecodeStop::full : DecodeStop::done};
    }
    if (!d.begun && d.carried == 0 && n > 0) {
        // The stream's first bytes. A mark cut at the block's end is carried
        // like any sequence, and `put` knows it when it is whole.
        if (std::memcmp(p, utf8ByteOrderMark, std::min(n, utf8ByteOrderMarkSize)) != 0) {
            d.begun = true;
        } else if (n >= utf8ByteOrderMarkSize) {
            // `begun` must be set before the recursive call, or a second mark right after the
            // first would be skipped too.
            d.begun = true;
            d.markSkipped = true;
            d.taken += utf8ByteOrderMarkSize;
            DecodeStep rest = decodeText<purpose>(d, p + utf8ByteOrderMarkSize, n - utf8ByteOrderMarkSize, out, room);
            rest.read += utf8ByteOrderMarkSize;
            return rest;
        }
    }
    CodeTables* t = nullptr;
    const auto* ctrlZ = static_cast<const uint8_t*>(n ? std::memchr(p, endOfText, n) : nullptr);
    const size_t limit = ctrlZ ? static_cast<size_t>(ctrlZ - p) : n;
    size_t i = 0, w = 0;

    // Puts one character beyond ASCII; false on a stop, which `step` says.
    auto put = [&](uint32_t c) -> bool {
        if (!d.begun) {
            d.begun = true;
            if (c == 0xFEFF) {
                d.markSkipped = true;
                return true;
            }
        }
        // The tables are fetched at the first character that needs them, so a pure ASCII block
        // never asks for them.
        if (!t) t = &tables();
        uint16_t entry = entryOf(*t, c);
        if constexpr (purpose == DecodePurpose::edit) {
            // This comes before the room test, so such a character is reported even when the
            // output is full.
            if (!comesBack(*t, entry, c)) {
                d.character = c;
                step.stop = DecodeStop::unrepresentable;
                return false;
            }
        }
        // A code is never split between two output buffers: with one byte left the character stays
        // unread and is decoded again in the next call.
        if (room - w < 2) {
            step.stop = DecodeStop::full;
            return false;
        }
        if (entry < lowestCode) {
            out[w] = blankCode.lead;
            out[w + 1] = blankCode.trail;
            ++d.blanked;
        } else {
            out[w] = static_cast<uint8_t>(entry);
            out[w + 1] = static_cast<uint8_t>(entry >> 8);
        }
        w += 2;
        return true;
    };
    // `readFromBlock` exceeds `i` only when the block's tail went into the carry; those bytes
    // count as read but not yet as taken.
    auto finish = [&](size_t readFromBlock) {
        step.read = readFromBlock;
        step.written = w;
        d.taken += i;
        if constexpr (purpose == DecodePurpose::edit) d.line += static_cast<uint32_t>(countLines(p, i));
        return step;
    };

    // Joins the carry with up to four bytes in all. With E4 B8 carried and a block starting AD 41,
    // the sequence is three bytes long, so `i` starts at 1 and the 41 is left to the main loop.
    if (d.carried) {
        uint8_t joined[4];
        std::memcpy(joined, d.carry, d.carried);
        size_t added = std::min<size_t>(limit, sizeof joined - d.carried);
        copyBytes(joined + d.carried, p, added);
        Utf8Sequence q = readSequence(joined, d.carried + added);
        if (q.length < 0 && limit == n) {
            // Still cut short: the whole block (fewer bytes than a sequence)
            // joins the carry.
            copyBytes(d.carry + d.carried, p, n);
            d.carried = static_cast<uint8_t>(d.carried + n);
            return {n, 0, DecodeStop::done};
        }
        if (q.length <= 0) return {0, 0, DecodeStop::invalid};
        // On a stop the carry is kept and nothing of the block is read, so the next call tries the
        // same character again.
        if (!put(q.character)) return {0, w, step.stop};
        i = static_cast<size_t>(q.length) - d.carried;
        d.taken += d.carried;
        d.carried = 0;
    }

    while (i < limit) {
        if (limit - i >= 8 && room - w >= 8) {
            uint64_t x = load64(p + i);
            uint64_t high = x & highBits;
            // Stores all eight bytes, though `w` moves only past the ASCII ones; the rest is
            // scratch that later output overwrites, which is why eight bytes of room are required.
            store64(out + w, x);  // the ASCII bytes before the first high one count
            if (high == 0) {
                i += 8;
                w += 8;
                continue;
            }
            int ascii = bytesBeforeHigh(high);
            if (ascii > 0) {
                i += static_cast<size_t>(ascii);
                w += static_cast<size_t>(ascii);
                continue;
            }
            if (!t) t = &tables();
            if constexpr (std::endian::native == std::endian::little) {
                // Chinese text: two three-byte characters at a time, for as
                // long as they come.
                constexpr uint64_t pairMask = 0xC0C0F0C0C0F0ull, pairForm = 0x8080E08080E0ull;
                // Eight bytes are loaded but six used, hence the limit of 8 on the input and only
                // 4 on the output.
                while (limit - i >= 8 && room - w >= 4) {
                    x = load64(p + i);
                    if ((x & pairMask) != pairForm) break;
                    // The first byte in memory is the lowest of `x`. For E4 B8 AD this gives
                    // 0x4000 | 0xE00 | 0x2D = 0x4E2D; the next three bytes give `c2` likewise.
                    auto c1 = static_cast<uint32_t>((x & 0x0F) << 12 | (x >> 2 & 0xFC0) | (x >> 16 & 0x3F));
                    auto c2 = static_cast<uint32_t>((x >> 12 & 0xF000) | (x >> 26 & 0xFC0) | (x >> 40 & 0x3F));
                    if (c1 < 0x800 || c2 < 0x800) break;  // overlong: the general path refuses it
                    uint16_t e1 = t->code[c1];
                    uint16_t e2 = t->code[c2];
                    if (e1 < lowestCode || e2 < lowestCode) break;  // also every surrogate
                    if constexpr (purpose == DecodePurpose::edit)
                        if (!comesBack(*t, e1, c1) || !comesBack(*t, e2, c2)) break;
                    std::memcpy(out + w, &e1, 2);
                    std::memcpy(out + w + 2, &e2, 2);
                    i += 6;
                    w += 4;
                }
                // The pair loop may have used up the input or room that the code below relies on,
                // so the outer test has to be made again.
                if (limit - i < 8 || room - w < 8) continue;
            }
            uint32_t c = quickThreeByte(p + i);
            if (!c) c = quickTwoByte(p + i);
            if (c) {
                // Both quick readers return values below 0x10000, so the table is indexed
                // directly; four-byte sequences go through `put`. A character that fails here also
                // falls through to it, to be blanked or reported.
                uint16_t entry = t->code[c];
                bool quick = entry >= lowestCode;
                if constexpr (purpose == DecodePurpose::edit) quick = quick && comesBack(*t, entry, c);
                if (quick) {
                    out[w] = static_cast<uint8_t>(entry);
                    out[w + 1] = static_cast<uint8_t>(entry >> 8);
                    i += c < 0x800 ? 2 : 3;
                    w += 2;
                    continue;
                }
            }
        }
        uint8_t b = p[i];
        if (b < 0x80) {
            if (w == room) {
                step.stop = DecodeStop::full;
                return finish(i);
            }
            out[w++] = b;
            ++i;
            continue;
        }
        // Reading ends at `limit`, so a sequence cannot take in bytes from beyond a Ctrl-Z.
        Utf8Sequence q = readSequence(p + i, limit - i);
        if (q.length < 0) {
            if (limit < n) break;  // a Ctrl-Z inside the sequence
            size_t rest = n - i;
            std::memcpy(d.carry, p + i, rest);
            d.carried = static_cast<uint8_t>(rest);
            return finish(n);
        }
        if (q.length == 0) {
            step.stop = DecodeStop::invalid;
            return finish(i);
        }
        if (!put(q.character)) return finish(i);
        i += static_cast<size_t>(q.length);
    }
    // Reached only by the break above: E4 followed by a Ctrl-Z is an invalid sequence, not one to
    // carry into the next block.
    if (i < limit) {
        step.stop = DecodeStop::invalid;
        return finish(i);
    }
    if (limit < n) {
        // The Ctrl-Z ends the text; it and all after it pass unchanged.
        if (w == room) {
            step.stop = DecodeStop::full;
            return finish(i);
        }
        // With 5 bytes left and room for 3, three are copied and the stop is `full`; the next call
        // passes the other two through the `ended` branch.
        size_t k = std::min(n - i, room - w);
        std::memcpy(out + w, p + i, k);
        w += k;
        if constexpr (purpose == DecodePurpose::edit) d.line += static_cast<uint32_t>(countLines(p, i));
        d.taken += i + k;
        d.ended = true;
        return {i + k, w, i + k < n ? DecodeStop::full : DecodeStop::done};
    }
    return finish(i);
}


}  // namespace

Utf8Sequence readUtf8Sequence(const uint8_t* p, size_t size) { return readSequence(p, size); }

// The purpose is tested once for the block, so the loops of each instance hold no test for it.
DecodeStep decodeUtf8(Utf8Decoder& decoder, const uint8_t* bytes, size_t size, uint8_t* out, size_t room) {
    if (decoder.purpose == DecodePurpose::edit) return decodeText<DecodePurpose::edit>(decoder, bytes, size, out, room);
    return decodeText<DecodePurpose::print>(decoder, bytes, size, out, room);
}

// Leaves the decoder unchanged, so `taken` still gives the start of the truncated sequence.
DecodeStop finishDecode(Utf8Decoder& decoder) {
    return decoder.carried && !decoder.ended ? DecodeStop::invalid : DecodeStop::done;
}

