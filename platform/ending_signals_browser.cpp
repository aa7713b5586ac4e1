// The ending of the web build, which has no signals: the page going away
// (closed, reloaded, another file opened) ends the editor as SIGHUP ends it
// elsewhere, when its session goes away. The page calls hzPageGoesAway; the
// program's action runs once, at once, or at the release when a stretch that
// must not be cut is running. The page then keeps what the action wrote.
#include <emscripten.h>

#include <csignal>

#include "platform/ending_signals.h"

namespace {

struct EndingSignals {
    EndingAction action = nullptr;  // what the program keeps before it ends
    bool held = false;              // a stretch that must not be cut is running
    bool waiting = false;           // the page went away while held
    bool acted = false;             // the action has run
};

EndingSignals E;

void act() {
    if (E.acted) return;
    E.acted = true;
    if (E.action) E.action(SIGHUP);
}

}  // namespace

void catchEndingSignals(EndingAction action) { E.action = action; }

void holdEndingSignals() { E.held = true; }

void releaseEndingSignals() {
    E.held = false;
    if (E.waiting) act();
}

// Called by the page (web/page.js) as it goes away.
extern "C" EMSCRIPTEN_KEEPALIVE void hzPageGoesAway() {
    if (E.held) E.waiting = true;
    else act();
}
