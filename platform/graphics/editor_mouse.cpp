// The editor's mouse driver, services 0 to 3, over the display of the
// graphics mode. The pointer follows the driver's show counter: reset sets
// it to -1 (hidden), show counts up to 0 (shown), hide counts down. Positions
// are screen pixels.
#include "platform/graphics/graphics_internal.h"
#include "platform/mouse_driver.h"

namespace {

int showCounter = -1;  // the pointer is shown exactly while this is 0

void updatePointer(const Display& display) { display.showPointer(showCounter == 0); }

}  // namespace

bool mousePointerShown() { return showCounter == 0; }

bool mouseDriver(int service, MouseState* state) {
    const Display& display = activeDisplay();
    switch (service) {
    case mouseReset:
        if (mouseAbsent()) return false;
        showCounter = -1;
        updatePointer(display);
        return true;
    case mouseShow:
        if (showCounter < 0) ++showCounter;
        updatePointer(display);
        return true;
    case mouseHide:
        --showCounter;
        updatePointer(display);
        return true;
    case mouseRead: {
        MouseState read{};
        display.readMouse(&read);
        if (state) *state = read;
        return true;
    }
    default:
        return false;
    }
}
