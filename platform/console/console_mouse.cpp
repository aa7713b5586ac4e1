// The text console's mouse driver, from the terminal's SGR mouse reports.
// Reporting is on only while the pointer is shown, so the terminal's own
// selection works the rest of the time. Position is in text-mode units, 8 per
// cell. A mouse exists only on a terminal with HZ_MOUSE not "none".
#include <cstdlib>
#include <cstring>

#include "platform/console/console_terminal.h"
#include "platform/mouse_driver.h"

static constexpr int releaseWaitMs = 5;  // a read with a button held waits this long for news

// One instance, as the PC has one mouse driver.
static MouseState driverState;

static bool mouseWanted() {
    const char* setting = std::getenv("HZ_MOUSE");
    return setting == nullptr || std::strcmp(setting, "none") != 0;
}

bool mouseDriver(int service, MouseState* state) {
    switch (service) {
    case mouseReset:
        if (!terminalIsTty() || !mouseWanted()) return false;
        terminalMouseReporting(false);
        driverState = MouseState{};
        return true;
    case mouseShow:
        terminalMouseReporting(true);
        return true;
    case mouseHide:
        terminalMouseReporting(false);
        return true;
    case mouseRead: {
        MouseReport report;
        if (!terminalTakeMouse(report)) {
            terminalPump(driverState.buttons != 0 ? releaseWaitMs : 0);
            if (terminalTakeMouse(report)) applyMouseReport(driverState, report);
        } else {
            applyMouseReport(driverState, report);
        }
        // A terminal that went away lets go of every button.
        if (terminalInputEnded()) driverState.buttons = 0;
        if (state) *state = driverState;
        return true;
    }
    default: return false;
    }
}
