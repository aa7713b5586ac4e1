#include "text/text_encoding.h"

#include <cstring>

#include "text/code_tables.h"
#include "text/own_codes.h"
#include "text/text_internal.h"

using namespace textDetail;

namespace {

// One call of decodeUtf8: the block, the room and where both stand. Each
// step of the reading is a member, so that the hot loop stays one loop and
// every piece of it can be read on its own.
template <DecodePurpose purpose>
class Decoding {
public:
    Decoding(Utf8Decoder& d, const uint8_t* p, size_t n, uint8_t* out, size_t room)
        : d_(d), p_(p), n_(n), out_(out), room_(room) {
        const auto* ctrlZ = static_cast<const uint8_t*>(n ? std::memchr(p, endOfText, n) : nullptr);
        limit_ = ctrlZ ? static_cast<size_t>(ctrlZ - p) : n;
    }

    DecodeStep run() {
        if (d_.carried) {
            DecodeStep early;
            if (!takeCarried(early)) return early;
        }
        while (i_ < limit_) {
            if (quickRun()) continue;
            const uint8_t b = p_[i_];
            if (b < 0x80) {
                if (w_ == room_) return stopAt(DecodeStop::full);
                out_[w_++] = b;
                ++i_;
                continue;
            }
            const Utf8Sequence q = readSequence(p_ + i_, limit_ - i_);
            if (q.length < 0) {
                if (limit_ < n_) break;  // a Ctrl-Z inside the sequence
                const size_t rest = n_ - i_;
                std::memcpy(d_.carry, p_ + i_, rest);
                d_.carried = static_cast<uint8_t>(rest);
                return finish(n_);
            }
            if (q.length == 0) return stopAt(DecodeStop::invalid);
            if (!put(q.character)) return finish(i_);
            i_ += static_cast<size_t>(q.length);
        }
        if (i_ < limit_) return stopAt(DecodeStop::invalid);
        if (limit_ < n_) return passTheEnd();
        return finish(i_);
    }

private:
    // Built at the first character beyond ASCII, so that ASCII costs nothing.
    const CodeTables& codeTables() {
        if (!t_) t_ = &tables();
        return *t_;
    }

    // Puts one character beyond ASCII; false on a stop, which step_ says.
    bool put(uint32_t c) {
        if (!d_.begun) {
            d_.begun = true;
            if (c == 0xFEFF) {
                d_.markSkipped = true;
                return true;
            }
        }
        uint16_t entry = entryOf(codeTables(), c);
        if (room_ - w_ < 2) {
            step_.stop = DecodeStop::full;
            return false;
        }
        if constexpr (purpose == DecodePurpose::edit) {
            if (!comesBack(codeTables(), entry, c) && !takeOwn(c, entry)) return false;
        }
        if (entry < lowestCode) {
            if (room_ - w_ < markedSize) {
                step_.stop = DecodeStop::full;
                return false;
            }
            putMarkedCharacter(out_ + w_, c);
            w_ += markedSize;
            ++d_.marked;
            return true;
        }
        out_[w_] = static_cast<uint8_t>(entry);
        out_[w_ + 1] = static_cast<uint8_t>(entry >> 8);
        w_ += 2;
        return true;
    }

    // Edit: the code of the text's own that `c` takes, as `entry`.
    bool takeOwn(uint32_t c, uint16_t& entry) {
        HanziCode own;
        d_.character = c;
        if (!d_.own) {
            step_.stop = DecodeStop::unrepresentable;
            return false;
        }
        const uint32_t packed = packUtf8(c);
        if (!takeOwnCode(*d_.own, c, {packed, static_cast<uint8_t>(packedLength(packed))}, own)) {
            step_.stop = DecodeStop::noCodeLeft;
            return false;
        }
        entry = packCode(own.lead, own.trail);
        return true;
    }

    DecodeStep finish(size_t readFromBlock) {
        step_.read = readFromBlock;
        step_.written = w_;
        d_.taken += i_;
        if constexpr (purpose == DecodePurpose::edit) d_.line += static_cast<uint32_t>(countLines(p_, i_));
        return step_;
    }

    DecodeStep stopAt(DecodeStop stop) {
        step_.stop = stop;
        return finish(i_);
    }

    // The sequence cut at the end of the last block, completed from this
    // one. False with `early` when the call ends here.
    bool takeCarried(DecodeStep& early) {
        uint8_t joined[4];
        std::memcpy(joined, d_.carry, d_.carried);
        const size_t added = std::min<size_t>(limit_, sizeof joined - d_.carried);
        copyBytes(joined + d_.carried, p_, added);
        const Utf8Sequence q = readSequence(joined, d_.carried + added);
        if (q.length < 0 && limit_ == n_) {
            // Still cut short: the whole block (fewer bytes than a sequence)
            // joins the carry.
            copyBytes(d_.carry + d_.carried, p_, n_);
            d_.carried = static_cast<uint8_t>(d_.carried + n_);
            early = {n_, 0, DecodeStop::done};
            return false;
        }
        if (q.length <= 0) {
            early = {0, 0, DecodeStop::invalid};
            return false;
        }
        if (!put(q.character)) {
            early = {0, w_, step_.stop};
            return false;
        }
        i_ = static_cast<size_t>(q.length) - d_.carried;
        d_.taken += d_.carried;
        d_.carried = 0;
        return true;
    }

    // Eight bytes at a time where ASCII or common characters come: true when
    // it took some, false when the general path must take the next byte.
    bool quickRun() {
        if (limit_ - i_ < 8 || room_ - w_ < 8) return false;
        const uint64_t x = load64(p_ + i_);
        const uint64_t high = x & highBits;
        store64(out_ + w_, x);  // the ASCII bytes before the first high one count
        const size_t ascii = high == 0 ? 8 : static_cast<size_t>(bytesBeforeHigh(high));
        if (ascii > 0) {
            i_ += ascii;
            w_ += ascii;
            return true;
        }
        if constexpr (std::endian::native == std::endian::little) {
            quickPairs();
            if (limit_ - i_ < 8 || room_ - w_ < 8) return true;
        }
        return quickCharacter();
    }

    // Chinese text: two three-byte characters at a time, for as long as
    // they come.
    void quickPairs() {
        const CodeTables& t = codeTables();
        constexpr uint64_t pairMask = 0xC0C0F0C0C0F0ull, pairForm = 0x8080E08080E0ull;
        while (limit_ - i_ >= 8 && room_ - w_ >= 4) {
            const uint64_t x = load64(p_ + i_);
            if ((x & pairMask) != pairForm) break;
            auto c1 = static_cast<uint32_t>((x & 0x0F) << 12 | (x >> 2 & 0xFC0) | (x >> 16 & 0x3F));
            auto c2 = static_cast<uint32_t>((x >> 12 & 0xF000) | (x >> 26 & 0xFC0) | (x >> 40 & 0x3F));
            if (c1 < 0x800 || c2 < 0x800) break;  // overlong: the general path refuses it
            const uint16_t e1 = t.code[c1];
            const uint16_t e2 = t.code[c2];
            if (e1 < lowestCode || e2 < lowestCode) break;  // also every surrogate
            if constexpr (purpose == DecodePurpose::edit)
                if (!comesBack(t, e1, c1) || !comesBack(t, e2, c2)) break;
            std::memcpy(out_ + w_, &e1, 2);
            std::memcpy(out_ + w_ + 2, &e2, 2);
            i_ += 6;
            w_ += 4;
        }
    }

    // One two- or three-byte character of the set, without the general path.
    bool quickCharacter() {
        uint32_t c = quickThreeByte(p_ + i_);
        if (!c) c = quickTwoByte(p_ + i_);
        if (!c) return false;
        const CodeTables& t = codeTables();
        const uint16_t entry = t.code[c];
        bool quick = entry >= lowestCode;
        if constexpr (purpose == DecodePurpose::edit) quick = quick && comesBack(t, entry, c);
        if (!quick) return false;
        out_[w_] = static_cast<uint8_t>(entry);
        out_[w_ + 1] = static_cast<uint8_t>(entry >> 8);
        i_ += c < 0x800 ? 2 : 3;
        w_ += 2;
        return true;
    }

    // The Ctrl-Z ends the text; it and all after it pass unchanged.
    DecodeStep passTheEnd() {
        if (w_ == room_) return stopAt(DecodeStop::full);
        const size_t k = std::min(n_ - i_, room_ - w_);
        std::memcpy(out_ + w_, p_ + i_, k);
        w_ += k;
        if constexpr (purpose == DecodePurpose::edit) d_.line += static_cast<uint32_t>(countLines(p_, i_));
        d_.taken += i_ + k;
        d_.ended = true;
        return {i_ + k, w_, i_ + k < n_ ? DecodeStop::full : DecodeStop::done};
    }

    Utf8Decoder& d_;
    const uint8_t* const p_;
    const size_t n_;
    uint8_t* const out_;
    const size_t room_;
    size_t limit_;  // the end of the text in this block: its Ctrl-Z, or its end
    size_t i_ = 0;  // bytes of the block read
    size_t w_ = 0;  // bytes put in the room
    DecodeStep step_{0, 0, DecodeStop::done};
    const CodeTables* t_ = nullptr;
};

template <DecodePurpose purpose>
DecodeStep decodeText(Utf8Decoder& d, const uint8_t* p, size_t n, uint8_t* out, size_t room) {
    if (d.ended) {
        const size_t k = std::min(n, room);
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
            d.begun = true;
            d.markSkipped = true;
            d.taken += utf8ByteOrderMarkSize;
            DecodeStep rest = decodeText<purpose>(d, p + utf8ByteOrderMarkSize, n - utf8ByteOrderMarkSize, out, room);
            rest.read += utf8ByteOrderMarkSize;
            return rest;
        }
    }
    return Decoding<purpose>(d, p, n, out, room).run();
}

}  // namespace

Utf8Sequence readUtf8Sequence(const uint8_t* p, size_t size) { return readSequence(p, size); }

DecodeStep decodeUtf8(Utf8Decoder& decoder, const uint8_t* bytes, size_t size, uint8_t* out, size_t room) {
    if (decoder.purpose == DecodePurpose::edit) return decodeText<DecodePurpose::edit>(decoder, bytes, size, out, room);
    return decodeText<DecodePurpose::print>(decoder, bytes, size, out, room);
}

DecodeStop finishDecode(Utf8Decoder& decoder) {
    return decoder.carried && !decoder.ended ? DecodeStop::invalid : DecodeStop::done;
}

