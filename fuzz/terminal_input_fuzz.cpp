// hzfont's escape decoder on any bytes, as a terminal would send them: keys,
// escape sequences and mouse reports, arriving in pieces.
//
// Input: one byte of settings (seeds where the pieces end), then the bytes.
//
// Properties: the decoder takes at least one byte when it must decide and
// never more than it was given; a decision it made while more bytes could
// still come stands when they do come, and when none will (for sequences
// within the decoder's longest); every event is a key byte, a scan code the
// keyboard has, or a mouse report at a cell from 1 on, which moves the
// driver's pointer to a place inside its 16 bits and presses only the three
// buttons.
#include <algorithm>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/keyboard.h"
#include "platform/console/terminal_input.h"

namespace {

constexpr size_t longestSequence = 64;  // the decoder's own bound on an unfinished sequence
constexpr size_t largestPiece = 40;
constexpr int anyButton = 1 | 2 | 4;

const uint8_t knownScans[] = {scanF1, scanF2, scanF3, scanF4,   scanF5,  scanF6,    scanF7,   scanF8, scanF9,
                              scanF10, scanHome, scanUp, scanPgUp, scanLeft, scanRight, scanEnd, scanDown, scanPgDn,
                              scanIns, scanDel};

bool sameEvent(const TerminalEvent& a, const TerminalEvent& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == TerminalEvent::key || a.kind == TerminalEvent::extendedKey) return a.code == b.code;
    if (a.kind != TerminalEvent::mouse) return true;
    const MouseReport &r = a.report, &s = b.report;
    return r.button == s.button && r.pressed == s.pressed && r.wheel == s.wheel && r.column == s.column &&
           r.line == s.line;
}

void checkEvent(const TerminalEvent& e, MouseState& mouse) {
    switch (e.kind) {
    case TerminalEvent::extendedKey:
        FUZZ_CHECK(std::find(std::begin(knownScans), std::end(knownScans), e.code) != std::end(knownScans),
                   "an extended key is one the keyboard has: " + std::to_string(e.code));
        break;
    case TerminalEvent::mouse:
        FUZZ_CHECK(e.report.column >= 1 && e.report.line >= 1, "a mouse report is at a cell");
        FUZZ_CHECK(e.report.button >= 0 && e.report.button <= 3, "a mouse report names a button or none");
        applyMouseReport(mouse, e.report);
        FUZZ_CHECK(mouse.x >= 0 && mouse.x <= INT16_MAX && mouse.y >= 0 && mouse.y <= INT16_MAX,
                   "the pointer stays inside the driver's 16 bits");
        FUZZ_CHECK((mouse.buttons & ~anyButton) == 0, "only the three buttons are pressed");
        break;
    case TerminalEvent::key:
    case TerminalEvent::nothing: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in{data, size};
    BlockSizes pieces(in.byte(), largestPiece);
    const std::string_view all = in.rest();
    const auto* bytes = reinterpret_cast<const uint8_t*>(all.data());

    // As the console takes it: the bytes arrived so far, decoded while more
    // may follow; at the end, what is left decoded as the last of it.
    MouseState mouse{};
    size_t start = 0, arrived = 0;
    while (start < all.size()) {
        const bool more = arrived < all.size();
        if (more && arrived == start) arrived = std::min(all.size(), arrived + pieces.next());
        TerminalEvent event{};
        const size_t have = arrived - start;
        const size_t taken = decodeTerminalInput(bytes + start, have, arrived < all.size(), event);
        FUZZ_CHECK(taken <= have, "the decoder takes no more than it has");
        if (taken == 0) {
            FUZZ_CHECK(arrived < all.size(), "with nothing more to come the decoder decides");
            arrived = std::min(all.size(), arrived + pieces.next());
            continue;
        }
        checkEvent(event, mouse);
        if (taken < longestSequence && arrived < all.size()) {
            // The same decision with every byte there, and with none to come.
            TerminalEvent again{};
            FUZZ_CHECK(decodeTerminalInput(bytes + start, all.size() - start, true, again) == taken &&
                           sameEvent(event, again),
                       "a decision stands when more bytes arrive: " + hexOf(all.substr(start, taken)));
            FUZZ_CHECK(decodeTerminalInput(bytes + start, have, false, again) == taken && sameEvent(event, again),
                       "a decision stands when no more bytes come: " + hexOf(all.substr(start, taken)));
        }
        start += taken;
        if (arrived < start) arrived = start;
    }
    return 0;
}
