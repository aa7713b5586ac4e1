/*
 * Passes calls on to the mouse driver. A negative mouseX means that no reset has succeeded yet, so
 * it is set to 0 before the requested service runs.
 */
#include "platform/mouse_service.h"

#include "platform/mouse_driver.h"

int16_t mouseX = -1;
int16_t mouseY = 0;

static constexpr int leftOrRightButton = 0x3;

int16_t mouseService(int service) {
    if (mouseX < 0) {
        if (!mouseDriver(mouseReset, nullptr)) return 0;
        mouseX = 0;
    }
    MouseState state{};
    mouseDriver(service, &state);
    if (service == mouseRead && (state.buttons & leftOrRightButton) != 0) {
        mouseX = static_cast<int16_t>(state.x);
        mouseY = static_cast<int16_t>(state.y);
        return 1;
    }
    return 0;
}
